#pragma once
// An Office Open XML word-processing document (.docx or .dotx) held in memory: its zip parts,
// the main document XML and its relationships. Text and pictures are placed at bookmarks; saving
// writes a .docx (a template's main part is turned into a document's).

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class WordDocument {
  public:
    // Reads the package at path (a file or a Qt resource). Null with a message in *error when it
    // cannot be read or is no word-processing document.
    static std::unique_ptr<WordDocument> open(const QString& path, QString* error);

    // The names of all bookmarks of the main document, in document order.
    QStringList bookmarkNames() const;

    // Replaces what the bookmark holds by the text; a line feed becomes a line break and a tab a
    // tab. Characters XML cannot carry are dropped. False when there is no such bookmark.
    bool setBookmarkText(const QString& name, const QString& text);

    // Puts the picture at the bookmark as an inline drawing, scaled to fit maxWidthEmu. False
    // when there is no such bookmark. A picture that cannot be read places nothing and still
    // counts as placed (*pictureMissing tells).
    bool insertBookmarkPicture(const QString& name, const QString& picturePath,
                               bool* pictureMissing = nullptr);

    // Writes the package as a .docx, replacing the file only once it is complete.
    bool saveAs(const QString& path, QString* error);

    // Widest picture: the text width of an A4 page with 2 cm margins.
    static constexpr qint64 kMaxPictureWidthEmu = 170 * 36000;

  private:
    struct Part {
        QString name;
        QByteArray data;
    };
    WordDocument() = default;
    Part* findPart(const QString& name);
    QDomElement findBookmarkStart(const QString& name) const;
    // Removes what lies between the bookmark's start and end within the start's parent and
    // returns the run properties the new content should carry.
    QDomElement clearBookmark(const QDomElement& start);
    QString addPicturePart(const QByteArray& png);

    QVector<Part> m_parts;
    QDomDocument m_document;       // word/document.xml
    QDomDocument m_relationships;  // word/_rels/document.xml.rels
    QDomDocument m_contentTypes;   // [Content_Types].xml
    int m_nextDrawingId = 1000;
};
