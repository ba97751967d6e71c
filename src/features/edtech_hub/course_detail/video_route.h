#pragma once
// Opens the full-screen player above the current page and waits until it
// is closed. Downloaded copies are found through the local store.

#include <QCoroTask>
#include <QString>

class QWidget;

namespace video_route {

QCoro::Task<void> play(QWidget* from, QString source, QString title);

} // namespace video_route
