#pragma once
// Filling a Word template by bookmark and turning a Word document into PDF.
//
// The template is an Office Open XML package (.dotx or .docx): filling edits its document XML
// in memory and writes a .docx. PDF comes from LibreOffice in headless mode, each run with a
// profile folder of its own and a time limit. The program is "soffice" from the search path, or
// the one the environment variable BREVANTA_SOFFICE names; BREVANTA_SOFFICE_TIMEOUT_MS sets the
// limit (default 120000 ms). While LibreOffice works the window keeps repainting, but takes no
// input.
//
// Every function reports failure by its result; a message for the operator goes to *error when
// one is given, and to the log file.

#include <QString>
#include <QVector>

class WordDocument;

struct WordBookmarkEntry {
    QString bookmark;   // bookmark name in the template
    QString content;    // text, or the path of a picture file
    int isPicture = 0;  // non-zero: content is a picture path
};

// Fills the template (a path starting with ":" is a resource) entry by entry and saves the result
// at outputPath. The first bookmark the template lacks ends the fill with false and nothing is
// written. A picture that cannot be read leaves its bookmark empty and the fill goes on.
bool fillWordTemplate(const QString& templatePath, const QVector<WordBookmarkEntry>& entries,
                      const QString& outputPath, QString* error = nullptr);

// Converts the document to PDF; the PDF's folder is created when missing. False when the
// document does not exist, LibreOffice is missing, fails or exceeds its time limit.
bool convertWordToPdf(const QString& docxPath, const QString& pdfPath, QString* error = nullptr);

// Template straight to PDF through the temporary document "test_word_name_anonymous.docx" in
// the working directory, removed afterwards.
bool fillWordTemplateToPdf(const QString& templatePath, const QVector<WordBookmarkEntry>& entries,
                           const QString& pdfPath, QString* error = nullptr);

// The per-entry steps on an open document; false when the bookmark is missing.
bool setBookmarkText(WordDocument* document, const QString& bookmark, const QString& text);
bool insertBookmarkPicture(WordDocument* document, const QString& bookmark,
                           const QString& picturePath);
bool saveDocumentAs(WordDocument* document, const QString& path, QString* error = nullptr);
