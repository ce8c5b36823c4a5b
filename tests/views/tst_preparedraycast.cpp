// The ray caster's faces listed ahead of the first picture: the very list
// the toolkit makes, node for node and in its order, and counted.

#include <QRandomGenerator>
#include <QtTest>

#include <vtkPoints.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkUnstructuredGridVolumeRayCastMapper.h>

#include <array>
#include <atomic>

#include "views/PreparedRayCastFunction.h"
#include "views/VolumeMesh.h"

namespace {

using Points = QVector<std::array<double, 3> >;

// Columns at stations 20 m apart along lines 100 m apart, levels 5 m apart.
Points columns(int nx, int ny, int nz)
{
    // Points come line by line, station by station, and down each column level by level, so each
    // column's levels sit next to each other: point (i, j, k) is at index (j * nx + i) * nz + k.
    Points p;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < nz; ++k)
                p.append({500000.0 + 20.0 * i, 3000000.0 + 100.0 * j, 1200.0 - 5.0 * k});
    return p;
}

vtkSmartPointer<vtkUnstructuredGrid> tetrahedra(const Points& points)
{
    auto vtk = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : points)
        vtk->InsertNextPoint(p[0], p[1], p[2]);
    // The grid holds the tetrahedra that VolumeMesh::tetrahedralise builds over these points; the
    // test goes on only if there is at least one.
    return VolumeMesh::tetrahedralise(vtk);
}

} // namespace

// Lets QTest carry Points in a data column.
Q_DECLARE_METATYPE(Points)

class TestPreparedRayCast : public QObject
{
    Q_OBJECT

private slots:
    void listsTheToolkitsFaces_data();
    void listsTheToolkitsFaces();
};

void TestPreparedRayCast::listsTheToolkitsFaces_data()
{
    QTest::addColumn<Points>("points");

    // 8 x 5 x 9 gives 360 points.
    QTest::newRow("a survey's columns") << columns(8, 5, 9);
    Points scattered;
    // A fixed seed keeps the scattered points the same on every run.
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i)
        scattered.append({100.0 * random.generateDouble(), 80.0 * random.generateDouble(),
                          -40.0 * random.generateDouble()});
    QTest::newRow("scattered points") << scattered;
    // This gives 60 points. Point 30 is copied in at index 7 and point 2 at the end, giving 62
    // points with two coinciding pairs.
    Points repeated = columns(4, 3, 5);
    repeated.insert(7, repeated.at(30));
    repeated.append(repeated.at(2));
    QTest::newRow("points that coincide") << repeated;
    // More points than the toolkit has lists: faces of corners a hundred
    // thousand apart share a list.
    QTest::newRow("a hundred thousand points and more") << columns(48, 36, 60);
}

void TestPreparedRayCast::listsTheToolkitsFaces()
{
    QFETCH(Points, points);
    const vtkSmartPointer<vtkUnstructuredGrid> grid = tetrahedra(points);
    // An empty mesh would leave both lists empty, and the comparison would prove nothing.
    QVERIFY(grid->GetNumberOfCells() > 0);
    auto mapper = vtkSmartPointer<vtkUnstructuredGridVolumeRayCastMapper>::New();
    mapper->SetInputData(grid);

    auto prepared = vtkSmartPointer<PreparedRayCastFunction>::New();
    // prepare counts its progress in done, and the count must end at twice the number of
    // tetrahedra.
    std::atomic<int> done{0};
    prepared->prepare(mapper, &done);
    QCOMPARE(done.load(), int(2 * grid->GetNumberOfCells()));
    auto toolkit = vtkSmartPointer<PreparedRayCastFunction>::New();
    // The second function builds its lists the toolkit's way, as the reference ours must match.
    toolkit->prepareAsTheToolkit(mapper);

    const std::vector<PreparedRayCastFunction::ListedFace> ours = prepared->listedFaces();
    const std::vector<PreparedRayCastFunction::ListedFace> theirs = toolkit->listedFaces();
    QCOMPARE(ours.size(), theirs.size());
    // Faces are compared index by index, so the same faces in another order also fail; the message
    // gives both faces at the first difference.
    for (size_t k = 0; k < ours.size(); ++k) {
        if (ours[k].corners != theirs[k].corners || ours[k].tetrahedra != theirs[k].tetrahedra)
            QFAIL(qPrintable(QStringLiteral("face %1: %2 %3 %4 of %5 %6, the toolkit's %7 %8 %9 of %10 %11")
                                 .arg(k)
                                 .arg(ours[k].corners[0]).arg(ours[k].corners[1]).arg(ours[k].corners[2])
                                 .arg(ours[k].tetrahedra[0]).arg(ours[k].tetrahedra[1])
                                 .arg(theirs[k].corners[0]).arg(theirs[k].corners[1]).arg(theirs[k].corners[2])
                                 .arg(theirs[k].tetrahedra[0]).arg(theirs[k].tetrahedra[1])));
    }
    // Beside the face list, the faces recorded for each tetrahedron must match as well.
    QVERIFY(prepared->facesOfTetrahedra() == toolkit->facesOfTetrahedra());
}

QTEST_GUILESS_MAIN(TestPreparedRayCast)
#include "tst_preparedraycast.moc"
