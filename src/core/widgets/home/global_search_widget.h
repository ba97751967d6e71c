#pragma once
// The global search dialog: searches projects, donors and reports as the
// user types and lists the hits as cards; choosing one closes the dialog and
// names the hit in a message bar.
//
// Every change of the text starts a query at once. Only the answer to the
// newest query is shown: an answer that arrives after a newer query started,
// or after the field was cleared, is dropped.

#include "core/widgets/projects/project_service.h"
#include "core/widgets/projects/search_result.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class GlobalSearchWidget : public QDialog {
    Q_OBJECT
public:
    using SearchFunction = std::function<QCoro::Task<QList<SearchResult>>(QString)>;

    explicit GlobalSearchWidget(QWidget* parent = nullptr);

    // Replaces the query (tests use it to control when answers arrive).
    void setSearchFunctionForTests(SearchFunction search) { m_search = std::move(search); }

    QLineEdit* searchController() const { return searchController_; }
    const QList<SearchResult>& searchResults() const { return searchResults_; }
    bool isSearching() const { return isSearching_; }
    bool hasSearched() const { return hasSearched_; }

    static QString _getIconForContentType(const QString& contentType);
    static QColor _getColorForContentType(const QString& contentType);

signals:
    // A hit was chosen (after the dialog closed and the message was shown).
    void resultChosen(const QString& title);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _performSearch(QString text);
    void _clear();
    void _rebuildBody();
    QWidget* _buildSearchResultItem(const SearchResult& result);
    void _navigateToResult(const SearchResult& result);
    void _fitToWindow();

    QLineEdit* searchController_;
    QToolButton* m_clear;
    QStackedWidget* m_body;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QLabel* m_messageTitle;
    QLabel* m_messageHint;
    ProjectService projectService;
    SearchFunction m_search;
    QList<SearchResult> searchResults_;
    bool isSearching_ = false;
    bool hasSearched_ = false;
    quint64 m_generation = 0;
};
