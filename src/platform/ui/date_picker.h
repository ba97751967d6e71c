#pragma once
// A modal date picker whose answer can be awaited:
//
//   std::optional<QDate> day = co_await ui::showDatePicker(this, initial, first, last);
//
// A calendar limited to [firstDate, lastDate] opened at `initialDate`, with
// "Cancel" and "OK". OK gives the selected day; Cancel, Escape or closing the
// window give none. Tests find the open dialog through ui::activeModal().

#include <QCoroTask>
#include <QDate>

#include <optional>

class QWidget;

namespace ui {

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* parent, QDate initialDate, QDate firstDate, QDate lastDate);

} // namespace ui
