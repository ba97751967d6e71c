#pragma once
// Lesson content: the topic editor's Delta document to stored HTML and back,
// the preview of a lesson, and the style sheets lessons are read with.

#include "platform/richtext/delta.h"
#include "platform/richtext/html_view.h"

#include <QJsonArray>
#include <QString>

class QWidget;

namespace richtext {
class RichTextEditor;
}

class LessonRichText {
public:
    // The editor's document as lesson HTML. Never throws: a document the
    // converter cannot handle falls back to its plain text. Prints its
    // diagnostics to the console.
    static QString _convertQuillToHtml(const QJsonArray& deltaJson);
    static QString _convertQuillToHtml(const richtext::Delta& document);
    static QString _convertQuillToHtml(const richtext::RichTextEditor& editor);

    // Stored lesson HTML as a new editor document holding plain text only.
    static richtext::Delta _parseHtmlToQuill(const QString& html);

    // The Preview tab's lesson: the converted HTML rendered with the preview
    // styles, or the "No content yet" notice when there is nothing to show.
    static QWidget* _buildHtmlPreview(const richtext::Delta& document, QWidget* parent = nullptr);
    static QWidget* _buildHtmlPreview(const richtext::RichTextEditor& editor, QWidget* parent = nullptr);

    // Styles of the editor's preview.
    static richtext::TagStyleSheet previewStyleSheet();
    // Styles of lesson notes where learners read them (topic and course screens).
    static richtext::TagStyleSheet lessonStyleSheet();
    // Lesson notes rendered with lessonStyleSheet, as high as their content;
    // links are shown but do nothing.
    static richtext::HtmlView* buildLessonView(const QString& html, QWidget* parent = nullptr);
};
