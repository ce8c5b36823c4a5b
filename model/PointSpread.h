#ifndef HW_MODEL_POINTSPREAD_H
#define HW_MODEL_POINTSPREAD_H

// How the points of a volume spread, gathered one point at a time: in plan
// (x, y) and in elevation (z), each as a root mean square about the mean.
// Decides whether the points enclose a volume worth drawing. Points with a
// coordinate that is not finite are passed over. Needs no display.
class PointSpread
{
public:
    void add(double x, double y, double z);
    int count() const { return m_count; }

    // Whether the points span a volume. They do not when they stand on one
    // level, or when their places in plan lie along one line: their spread
    // across that line is at most kFlatFraction of the smaller of their
    // spreads along it and in elevation. So one survey line is flat however
    // its track wanders by a metre or two under columns a hundred metres
    // deep, at projected coordinates in single precision too, while two
    // lines some metres apart are not, nor a wide survey of shallow columns.
    // Fewer than four points are flat.
    bool spansVolume() const;

    // Root mean square spreads: in plan along and across the direction of
    // widest spread, and in elevation.
    double alongSpread() const;
    double acrossSpread() const;
    double elevationSpread() const;

    static constexpr double kFlatFraction = 0.05;

private:
    // Variances in plan along (first) and across (second) the principal
    // direction.
    void planVariances(double& along, double& across) const;

    int m_count = 0;
    double m_mean[3] = {0.0, 0.0, 0.0};
    // Sums of products of deviations: xx, yy, zz, xy.
    double m_xx = 0.0;
    double m_yy = 0.0;
    double m_zz = 0.0;
    double m_xy = 0.0;
};

#endif // HW_MODEL_POINTSPREAD_H
