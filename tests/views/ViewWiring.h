#ifndef HW_TEST_VIEWWIRING_H
#define HW_TEST_VIEWWIRING_H

#include <QObject>

#include "model/DataModel.h"
#include "views/Form_1DGraph.h"
#include "views/Form_2DGraph.h"

// The controller's signals that draw on a view, connected as the main
// window connects them. Each connects only what draws; a test adds the
// rest it needs. False when a connection cannot be made.
namespace viewwiring {

// A station's curve and model, and its line's currents, channels and
// section with its depth of investigation, on the station view.
inline bool stationView(DataModel& model, Form_1DGraph& form)
{
    return QObject::connect(&model, SIGNAL(signal_StationErrorsChanged(QVector<double>,QVector<double>)), &form,
                            SLOT(on_signalStationErrorsChanged(QVector<double>,QVector<double>)))
        && QObject::connect(&model, SIGNAL(signal_StationChanged(QString,QVector<double>,QVector<double>,double,double,double)),
                            &form, SLOT(on_signalStationChanged(QString,QVector<double>,QVector<double>,double,double,double)))
        && QObject::connect(&model, SIGNAL(signal_LineCurrentsChanged(QVector<double>)), &form,
                            SLOT(on_signalLineCurrentsChanged(QVector<double>)))
        && QObject::connect(&model, SIGNAL(signal_LineErrorsChanged(QVector<QVector<double> >,QVector<QVector<double> >)),
                            &form, SLOT(on_signalLineErrorsChanged(QVector<QVector<double> >,QVector<QVector<double> >)))
        && QObject::connect(&model, SIGNAL(signal_LineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>,double)),
                            &form, SLOT(on_signalLineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>,double)))
        && QObject::connect(&model, SIGNAL(signal_ISOGraphChanged(InvParam,QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,bool)),
                            &form, SLOT(on_signalISOGraphChanged(InvParam,QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,bool)))
        && QObject::connect(&model, SIGNAL(signal_DepthOfInvestigationChanged(QVector<TopoData>)), &form,
                            SLOT(on_signalDepthOfInvestigationChanged(QVector<TopoData>)));
}

// A line's channels, section plot and section map with their depth of
// investigation, and the contour method, on the line view.
inline bool lineView(DataModel& model, Form_2DGraph& form)
{
    return QObject::connect(&model, SIGNAL(signal_2DLineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>)),
                            &form, SLOT(on_signal2DLineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>)))
        && QObject::connect(&model, SIGNAL(signal_2DISOGraphChanged(QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,int,bool)),
                            &form, SLOT(on_signal2DISOGraphChanged(QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,int,bool)))
        && QObject::connect(&model, SIGNAL(signal_2DPointData(QList<DataType_ResultData>&,QVector<TopoData>,QMap<float,QColor>,double)),
                            &form, SLOT(setData(QList<DataType_ResultData>&,QVector<TopoData>,QMap<float,QColor>,double)))
        && QObject::connect(&model, SIGNAL(signal_ContourMethod(int)), &form, SLOT(on_signalContourMethod2D(int)))
        && QObject::connect(&model, SIGNAL(signal_DepthOfInvestigationChanged(QVector<TopoData>)), &form,
                            SLOT(on_signalDepthOfInvestigationChanged(QVector<TopoData>)));
}

} // namespace viewwiring

#endif // HW_TEST_VIEWWIRING_H
