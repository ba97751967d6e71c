/*
 * Builds a window-modal dialog holding a date-limited calendar and Cancel/OK buttons, then awaits
 * it through showDialog. The buttons and a calendar activation each call closeDialog, which finds
 * the dialog by walking up from the widget passed in. The awaited QVariant then becomes the
 * optional date.
 */
#include "platform/ui/date_picker.h"

#include "platform/ui/dialogs.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* parent, QDate initialDate, QDate firstDate, QDate lastDate) {
    // Parented to the window, so the window-modal dialog blocks the whole window.
    auto* dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("datePicker"));
    dialog->setWindowTitle(QStringLiteral("Select date"));
    auto* layout = new QVBoxLayout(dialog);

    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setDateRange(firstDate, lastDate);
    // An initial date outside the range is moved to its nearer end; std::clamp expects firstDate
    // <= lastDate.
    calendar->setSelectedDate(std::clamp(initialDate, firstDate, lastDate));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(calendar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setFlat(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setFlat(true);
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    // No value means an invalid QVariant, so the dialog is rejected and no date is returned.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [cancel] { closeDialog(cancel); });
    QObject::connect(ok, &QPushButton::clicked, dialog,
                     [ok, calendar] { closeDialog(ok, QVariant::fromValue(calendar->selectedDate())); });
    // A double click on a day picks it, as OK would.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog,
                     [calendar](QDate day) { closeDialog(calendar, QVariant::fromValue(day)); });

    const QVariant answer = co_await showDialog(dialog);
    std::optional<QDate> picked;
    // Cancel, Escape or a dialog destroyed before finishing all give an invalid answer and so no
    // date.
    if (answer.isValid() && answer.canConvert<QDate>()) picked = answer.toDate();
    co_return picked;
}

} // namespace ui
