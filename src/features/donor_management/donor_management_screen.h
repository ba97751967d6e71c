#pragma once
// The donor management page: a donor search field and five sample donors.
// It reads and writes nothing and none of its controls has an action; it is
// as tall as its content and is scrolled by the page around it.

#include <QWidget>

class DonorManagementScreen : public QWidget {
    Q_OBJECT
public:
    explicit DonorManagementScreen(QWidget* parent = nullptr);

    // The number of sample donors shown.
    static constexpr int kDonorCount = 5;

private:
    QWidget* _buildSearchCard();
    QWidget* _buildDonorRow(int n);
};
