// The volume view's tetrahedra: whether points enclose a volume, and the
// Delaunay tetrahedra that fill their hull, every point a corner of them.

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <vtkCellType.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>
#include <vtkTetra.h>
#include <vtkUnstructuredGrid.h>

#include <array>
#include <atomic>
#include <cmath>

#include "views/VolumeMesh.h"

using Points = QVector<std::array<double, 3> >;
// Declared so Points can serve as a QTest data column.
Q_DECLARE_METATYPE(Points)

namespace {

// Copies points in order, so each vtkPoints id equals the index in Points.
vtkSmartPointer<vtkPoints> toVtk(const Points& points)
{
    auto out = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : points)
        out->InsertNextPoint(p[0], p[1], p[2]);
    return out;
}

// Columns at stations (x0 + dx i, y0 + dy j), levels z0, z0 - dz, ...
Points columns(int nx, int ny, int nz, double x0 = 0.0, double y0 = 0.0, double z0 = 0.0, double dx = 20.0,
               double dy = 100.0, double dz = 5.0)
{
    // Order is y, then x, then level innermost, so each column's levels sit next to one another.
    // The default spacing is 20 m x 100 m x 5 m.
    Points p;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < nz; ++k)
                p.append({x0 + dx * i, y0 + dy * j, z0 - dz * k});
    return p;
}

// The corners of a tetrahedron.
void cornersOf(vtkUnstructuredGrid* grid, vtkIdType cell, double p[4][3])
{
    // ids points into the grid's own connectivity; at most four corners are read.
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    grid->GetCellPoints(cell, n, ids);
    for (int v = 0; v < 4 && v < n; ++v)
        grid->GetPoint(ids[v], p[v]);
}

// The points that are a corner of some cell.
QSet<vtkIdType> cornerIds(vtkUnstructuredGrid* grid)
{
    QSet<vtkIdType> corners;
    // Collects every point id used by any cell; ids used more than once count once.
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        grid->GetCellPoints(c, n, ids);
        for (vtkIdType v = 0; v < n; ++v)
            corners.insert(ids[v]);
    }
    return corners;
}

} // namespace

class TestVolumeMesh : public QObject
{
    Q_OBJECT

private slots:
    void spansVolume_data();
    void spansVolume();
    void tetrahedraFillTheHull_data();
    void tetrahedraFillTheHull();
    void tetrahedraAreDelaunay();
    void coincidentPoints();
    void gridSamplesTheTetrahedra_data();
    void gridSamplesTheTetrahedra();
};

void TestVolumeMesh::spansVolume_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<bool>("spans");

    Points oneLine;
    // Six stations along x at one fixed y, four levels each: one vertical plane.
    for (const auto& p : columns(6, 1, 4, 500100.0, 3000150.0, 1200.0))
        oneLine.append(p);
    Points slantedLine;
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            slantedLine.append({20.0 * i, 10.0 * i, -10.0 * k});
    Points offThePlane = slantedLine;
    // Beside station (40, 20), 1/1024 m off in y, an offset exact in binary, must still count as
    // flat.
    offThePlane.append({40.0, 20.0 + 1.0 / 1024.0, -5.0});
    // A GPS track half a metre either side of the line, in single precision.
    Points wandering;
    // A fixed seed makes the row the same on every run.
    QRandomGenerator random(3);
    for (int i = 0; i < 200; ++i) {
        const double off = random.generateDouble() - 0.5;
        for (int k = 0; k < 21; ++k)
            wandering.append({double(float(500000.0 + 12.0 * i - 0.8 * off)), double(float(3000000.0 + 16.0 * i + 0.6 * off)),
                              1200.0 - 5.0 * k});
    }

    QTest::newRow("nothing") << Points{} << false;
    QTest::newRow("three points") << Points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}} << false;
    // Five copies of one point enclose nothing.
    QTest::newRow("one point, again and again") << Points(5, {3, 4, 5}) << false;
    QTest::newRow("one column") << columns(1, 1, 8) << false;
    QTest::newRow("one line of stations") << oneLine << false;
    QTest::newRow("one slanted line") << slantedLine << false;
    QTest::newRow("one level of an area") << columns(4, 3, 1) << false;
    QTest::newRow("one line and one point just off its plane") << offThePlane << false;
    QTest::newRow("one line wandering half a metre") << wandering << false;
    // The unit tetrahedron is the smallest set that spans a volume.
    QTest::newRow("a tetrahedron") << Points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}} << true;
    QTest::newRow("an area of columns") << columns(5, 4, 7) << true;
}

// Known before any tetrahedron is made; no cells when flat.
void TestVolumeMesh::spansVolume()
{
    QFETCH(Points, points);
    QFETCH(bool, spans);
    const vtkSmartPointer<vtkPoints> vtk = toVtk(points);
    // spansVolume judges the points alone; tetrahedralise still keeps every point, and makes cells
    // only when they span.
    QCOMPARE(VolumeMesh::spansVolume(vtk), spans);
    const vtkSmartPointer<vtkUnstructuredGrid> grid = VolumeMesh::tetrahedralise(vtk);
    QCOMPARE(grid->GetNumberOfPoints(), vtkIdType(points.size()));
    QCOMPARE(grid->GetNumberOfCells() > 0, spans);
}

void TestVolumeMesh::tetrahedraFillTheHull_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<double>("hullVolume");

    // Points in exact rows, columns and levels, as a survey's are.
    QTest::newRow("a survey's columns") << columns(6, 4, 9) << 100.0 * 300.0 * 40.0;
    QTest::newRow("projected coordinates")
        << columns(5, 3, 6, 500000.0, 3000000.0, 1200.0) << 80.0 * 200.0 * 25.0;
    // The box's corners and points inside it, anywhere.
    Points scattered{{0, 0, 0}, {50, 0, 0}, {0, 30, 0}, {50, 30, 0},
                     {0, 0, -20}, {50, 0, -20}, {0, 30, -20}, {50, 30, -20}};
    QRandomGenerator random(11);
    for (int i = 0; i < 200; ++i)
        scattered.append({50.0 * random.generateDouble(), 30.0 * random.generateDouble(),
                          -20.0 * random.generateDouble()});
    QTest::newRow("scattered in a box") << scattered << 50.0 * 30.0 * 20.0;
}

// Every point is a corner of some tetrahedron, every tetrahedron is oriented
// as vtkTetra takes it, and together they fill the hull: no gap, no overlap.
void TestVolumeMesh::tetrahedraFillTheHull()
{
    QFETCH(Points, points);
    QFETCH(double, hullVolume);

    const vtkSmartPointer<vtkPoints> vtk = toVtk(points);
    // Counts points as they are inserted and must end at the number of points.
    std::atomic<int> inserted{0};
    const vtkSmartPointer<vtkUnstructuredGrid> grid = VolumeMesh::tetrahedralise(vtk, &inserted);
    // The grid reuses the caller's vtkPoints object, not a copy.
    QCOMPARE(grid->GetPoints(), vtk.Get());
    QVERIFY(grid->GetNumberOfCells() > 0);
    QCOMPARE(inserted.load(), points.size());

    double total = 0.0;
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        QCOMPARE(grid->GetCellType(c), int(VTK_TETRA));
        double p[4][3];
        cornersOf(grid, c, p);
        const double volume = vtkTetra::ComputeVolume(p[0], p[1], p[2], p[3]);
        // A positive signed volume means the corners follow vtkTetra's orientation.
        QVERIFY2(volume > 0.0, qPrintable(QStringLiteral("cell %1: %2").arg(c).arg(volume)));
        total += volume;
    }
    QCOMPARE(cornerIds(grid).size(), points.size());
    // Positive cells summing to the hull within 1e-6 relative leave no room for gaps or overlaps.
    QVERIFY2(std::fabs(total - hullVolume) <= 1e-6 * hullVolume,
             qPrintable(QStringLiteral("%1 of %2").arg(total, 0, 'g', 12).arg(hullVolume)));
}

// No point lies inside the sphere through a tetrahedron's corners.
void TestVolumeMesh::tetrahedraAreDelaunay()
{
    Points points;
    QRandomGenerator random(5);
    for (int i = 0; i < 80; ++i)
        points.append({100.0 * random.generateDouble(), 100.0 * random.generateDouble(),
                       -50.0 * random.generateDouble()});
    const vtkSmartPointer<vtkPoints> vtk = toVtk(points);
    const vtkSmartPointer<vtkUnstructuredGrid> grid = VolumeMesh::tetrahedralise(vtk);
    QVERIFY(grid->GetNumberOfCells() > 0);
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        double p[4][3];
        cornersOf(grid, c, p);
        double centre[3];
        // Circumsphere returns the squared radius, so the squared distances compare directly.
        const double radius2 = vtkTetra::Circumsphere(p[0], p[1], p[2], p[3], centre);
        for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
            double q[3];
            grid->GetPoint(i, q);
            const double d2 = (q[0] - centre[0]) * (q[0] - centre[0]) + (q[1] - centre[1]) * (q[1] - centre[1])
                              + (q[2] - centre[2]) * (q[2] - centre[2]);
            // A relative slack of 1e-9 lets corners and cospherical points lie on the sphere.
            QVERIFY2(d2 >= radius2 * (1.0 - 1e-9), qPrintable(QStringLiteral("point %1 in cell %2").arg(i).arg(c)));
        }
    }
}

// Points that coincide make one corner: one of them is in the cells, the
// grid keeps them all in their order.
void TestVolumeMesh::coincidentPoints()
{
    Points points = columns(3, 2, 3);
    const int distinct = points.size();
    const std::array<double, 3> tenth = points.at(10);
    const std::array<double, 3> first = points.at(0);
    // Inserting at index 4 shifts the old point 10 to index 11, so the copy sits at 4 and the
    // original at 11. The copy of point 0 goes last.
    points.insert(4, tenth);
    points.append(first);
    const vtkSmartPointer<vtkUnstructuredGrid> grid = VolumeMesh::tetrahedralise(toVtk(points));
    QCOMPARE(grid->GetNumberOfPoints(), vtkIdType(points.size()));
    const QSet<vtkIdType> corners = cornerIds(grid);
    QCOMPARE(corners.size(), distinct);
    // Exactly one point of each coincident pair may be a corner.
    QVERIFY(corners.contains(4) != corners.contains(11));
    QVERIFY(corners.contains(0) != corners.contains(points.size() - 1));
}

void TestVolumeMesh::gridSamplesTheTetrahedra_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("cornersOutside");

    // The target sample counts; the grid's real count may differ from them by up to the bounds
    // checked below.
    QTest::newRow("a survey's columns") << columns(6, 4, 9) << 60000 << false;
    QTest::newRow("projected coordinates, thin in depth") << columns(12, 3, 4, 500000.0, 3000000.0, 1200.0) << 40000
                                                          << false;
    // Columns over a triangle: the grid's corners lie outside the hull.
    Points triangle;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i <= j; ++i)
            for (int k = 0; k < 4; ++k)
                triangle.append({20.0 * i, 20.0 * j, -10.0 * k});
    QTest::newRow("a triangle of columns") << triangle << 50000 << true;
}

// Inside the hull the grid holds the value interpolated linearly in the
// tetrahedron around it (a linear field comes out exact) and full coverage;
// outside no coverage, and next to the hull the mean of the neighbours
// inside. The layers are counted as they are sampled.
void TestVolumeMesh::gridSamplesTheTetrahedra()
{
    QFETCH(Points, points);
    QFETCH(int, samples);
    QFETCH(bool, cornersOutside);

    // The field is linear, so interpolation inside a tetrahedron reproduces it up to rounding.
    auto field = [](double x, double y, double z) { return 3.0 + 0.5 * x - 0.25 * y + 2.0 * z; };
    const vtkSmartPointer<vtkPoints> vtk = toVtk(points);
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    for (const auto& p : points)
        values->InsertNextValue(field(p[0], p[1], p[2]));
    const vtkSmartPointer<vtkUnstructuredGrid> grid = VolumeMesh::tetrahedralise(vtk);
    grid->GetPointData()->SetScalars(values);

    std::atomic<int> layers{0};
    // Component 0 holds the value and component 1 the coverage. layers is advanced per z layer.
    const vtkSmartPointer<vtkImageData> image = VolumeMesh::sampleOnGrid(grid, values, samples, &layers);
    QVERIFY(image);
    int dims[3];
    image->GetDimensions(dims);
    QCOMPARE(layers.load(), dims[2]);
    // gridLayers must predict the layer count without sampling.
    QCOMPARE(VolumeMesh::gridLayers(grid, samples), dims[2]);
    for (int a = 0; a < 3; ++a)
        QVERIFY2(dims[a] >= VolumeMesh::kMinLayers, qPrintable(QString::number(dims[a])));
    const double count = double(dims[0]) * dims[1] * dims[2];
    // The grid's point count must fall within 0.8 to 1.25 of the target.
    QVERIFY2(count >= 0.8 * samples && count <= 1.25 * samples,
             qPrintable(QStringLiteral("%1 x %2 x %3").arg(dims[0]).arg(dims[1]).arg(dims[2])));
    double bounds[6];
    grid->GetBounds(bounds);
    double imageBounds[6];
    image->GetBounds(imageBounds);
    // The image must span the tetrahedra's bounds, within 1e-9 relative.
    for (int i = 0; i < 6; ++i)
        QVERIFY(std::fabs(imageBounds[i] - bounds[i]) <= 1e-9 * (1.0 + std::fabs(bounds[i])));

    vtkDataArray* sampled = image->GetPointData()->GetScalars();
    QCOMPARE(sampled->GetNumberOfComponents(), 2);
    vtkIdType inside = 0;
    vtkIdType outside = 0;
    for (vtkIdType n = 0; n < image->GetNumberOfPoints(); ++n) {
        double q[3];
        image->GetPoint(n, q);
        double pcoords[3];
        double weights[4];
        int sub = 0;
        // A point found in a cell within tolerance 1e-6 counts as inside the hull.
        const vtkIdType cell = grid->FindCell(q, nullptr, -1, 1e-6, sub, pcoords, weights);
        const double coverage = sampled->GetComponent(n, 1);
        if (cell >= 0) {
            ++inside;
            QCOMPARE(coverage, 1.0);
            const double expected = field(q[0], q[1], q[2]);
            QVERIFY2(std::fabs(sampled->GetComponent(n, 0) - expected) <= 1e-4 * (1.0 + std::fabs(expected)),
                     qPrintable(QStringLiteral("at %1 %2 %3: %4, not %5").arg(q[0]).arg(q[1]).arg(q[2])
                                    .arg(sampled->GetComponent(n, 0)).arg(expected)));
        } else if (coverage == 0.0) {
            ++outside;
        }
    }
    QVERIFY(inside > 0);
    // Together with the next check, every sample is either in a cell or has coverage 0; no partial
    // coverage is allowed.
    QCOMPARE(inside + outside, image->GetNumberOfPoints());
    QCOMPARE(outside > 0, cornersOutside);
    // Next to the hull, a point outside holds the mean of its neighbours
    // inside.
    int besideHull = 0;
    for (int k = 0; k < dims[2]; ++k) {
        for (int j = 0; j < dims[1]; ++j) {
            for (int i = 0; i < dims[0]; ++i) {
                int at[3] = {i, j, k};
                const vtkIdType n = image->ComputePointId(at);
                // Only uncovered samples are checked here.
                if (sampled->GetComponent(n, 1) > 0.0)
                    continue;
                double sum = 0.0;
                int count = 0;
                for (int dk = -1; dk <= 1; ++dk)
                    for (int dj = -1; dj <= 1; ++dj)
                        for (int di = -1; di <= 1; ++di) {
                            int near[3] = {i + di, j + dj, k + dk};
                            if (near[0] < 0 || near[1] < 0 || near[2] < 0 || near[0] >= dims[0] || near[1] >= dims[1]
                                || near[2] >= dims[2])
                                continue;
                            const vtkIdType m = image->ComputePointId(near);
                            if (sampled->GetComponent(m, 1) > 0.0) {
                                sum += sampled->GetComponent(m, 0);
                                ++count;
                            }
                        }
                // The expected value is the mean of the covered samples in the 26 neighbours, or 0
                // when none is covered.
                const double expected = count > 0 ? sum / count : 0.0;
                QVERIFY(std::fabs(sampled->GetComponent(n, 0) - expected) <= 1e-4 * (1.0 + std::fabs(expected)));
                besideHull += count > 0 ? 1 : 0;
            }
        }
    }
    // Only a hull that leaves grid corners outside has uncovered samples next to covered ones.
    QCOMPARE(besideHull > 0, cornersOutside);
}

QTEST_GUILESS_MAIN(TestVolumeMesh)
#include "tst_volumemesh.moc"
