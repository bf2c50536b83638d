/*
 * Loads a zip package into memory, edits three of its XML parts as DOM trees and writes the
 * package out again. Opening fills the part list and parses the main document, its relationships
 * and its content types; from then on the trees carry the edits, and the stored bytes of these
 * parts are stale until saving serialises the trees. Text and pictures take the same path: find
 * the bookmark start by name, clear what follows up to its end, insert one new run right after the
 * start. A picture also needs an image part, a relationship to it and a content type for its
 * extension.
 */
#include "WordDocument.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <zip.h>

#include <algorithm>
#include <cstdio>

namespace {

// These URIs identify elements and attributes; they are compared as plain strings and must match
// the standard's spelling exactly.
const QString kWordNs =
    QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kRelNs =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kPackageRelNs =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kContentTypesNs =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString kDrawingNs =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString kMainDrawingNs =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString kPictureNs =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString kImageRelType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");
// Entry names inside the zip, without a leading slash. A package lacking one of these three is
// refused by open.
const QString kDocumentPart = QStringLiteral("word/document.xml");
const QString kRelationshipsPart = QStringLiteral("word/_rels/document.xml.rels");
const QString kContentTypesPart = QStringLiteral("[Content_Types].xml");
// The main part of a .dotx and of a .docx differ in this declared type; saveAs exchanges the first
// for the second.
const QString kTemplateMainType = QStringLiteral(
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml");
const QString kDocumentMainType = QStringLiteral(
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");

// XML 1.0 carries tab, line feed and carriage return but no other control character.
bool isXmlCharacter(QChar c) {
    return c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r';
}

// The URI makes the new element visible to the namespace searches here, and the prefix keeps its
// name in line with the w: names that clearBookmark looks up.
QDomElement wordElement(QDomDocument& document, const QString& localName) {
    return document.createElementNS(kWordNs, QStringLiteral("w:") + localName);
}

// Attributes such as w:name and w:id belong to the namespace, so they are fetched by URI and local
// name.
QString wordAttribute(const QDomElement& element, const QString& localName) {
    return element.attributeNS(kWordNs, localName);
}

}  // namespace

// Works in three stages: read the file, unpack its entries, parse the three XML parts. A document
// is handed out when all stages succeeded, which is why saveAs can use findPart for those parts
// without a null test.
std::unique_ptr<WordDocument> WordDocument::open(const QString& path, QString* error) {
    auto fail = [error](const QString& message) {
        if (error != nullptr) {
            *error = message;
        }
        return std::unique_ptr<WordDocument>();
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QCoreApplication::translate("WordDocument", "无法打开模板文件%1").arg(path));
    }
    QByteArray package = file.readAll();

    zip_error_t zipError;
    zip_error_init(&zipError);
    // The 0 tells libzip not to take over the buffer. It reads straight from the bytes of package,
    // which must therefore stay alive and unchanged until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(
        package.constData(), static_cast<zip_uint64_t>(package.size()), 0, &zipError);
    zip_t* archive =
        source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &zipError) : nullptr;
    if (archive == nullptr) {
        // A failed open leaves the source with the caller; after a successful one it belongs to
        // the archive and must not be freed here.
        if (source != nullptr) {
            zip_source_free(source);
        }
        zip_error_fini(&zipError);
        return fail(
            QCoreApplication::translate("WordDocument", "%1不是Word文档（无法解压）").arg(path));
    }
    zip_error_fini(&zipError);

    std::unique_ptr<WordDocument> document(new WordDocument());
    bool readable = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && readable; ++i) {
        zip_stat_t stat;
        // A field of stat has a meaning only when its bit in valid is set, and both the name and
        // the size are used below.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_NAME) == 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
            readable = false;
            break;
        }
        Part part{QString::fromUtf8(stat.name), QByteArray()};
        if (part.name.endsWith(u'/')) {
            continue;  // folder entry
        }
        // Parts of a report template are small; a huge entry is no template of ours.
        if (stat.size > 64u * 1024u * 1024u) {
            readable = false;
            break;
        }
        // The bound above, 64 MiB or 67108864 bytes, keeps this cast to int in range.
        part.data.resize(static_cast<int>(stat.size));
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (entry == nullptr) {
            readable = false;
            break;
        }
        const zip_int64_t read = zip_fread(entry, part.data.data(), stat.size);
        zip_fclose(entry);
        // Catches an entry that ends early as well as the -1 that libzip returns on an error.
        if (read != static_cast<zip_int64_t>(stat.size)) {
            readable = false;
            break;
        }
        document->m_parts.append(part);
    }
    zip_close(archive);  // also frees the source
    if (!readable) {
        return fail(
            QCoreApplication::translate("WordDocument", "%1不是Word文档（无法解压）").arg(path));
    }

    // Holds references, so parsing in the loop below fills the document's own members rather than
    // copies.
    struct XmlPart {
        const QString& name;
        QDomDocument& dom;
    };
    for (const XmlPart& xml : {XmlPart{kDocumentPart, document->m_document},
                               XmlPart{kRelationshipsPart, document->m_relationships},
                               XmlPart{kContentTypesPart, document->m_contentTypes}}) {
        const Part* part = document->findPart(xml.name);
        QString message;
        int line = 0;
        if (part == nullptr) {
            return fail(QCoreApplication::translate("WordDocument", "%1不是Word文档（缺少%2）")
                            .arg(path, xml.name));
        }
        // The true turns on namespace processing. Without it the nodes carry no namespace URI or
        // local name, and the bookmark searches would find nothing.
        if (!xml.dom.setContent(part->data, true, &message, &line)) {
            return fail(
                QCoreApplication::translate("WordDocument", "%1中的%2无法解析：%3（第%4行）")
                    .arg(path, xml.name, message)
                    .arg(line));
        }
    }
    return document;
}

// Compares names exactly, including case. The pointer leads into m_parts, so it must not be kept
// across an append, which may move the elements.
WordDocument::Part* WordDocument::findPart(const QString& name) {
    for (Part& part : m_parts) {
        if (part.name == name) {
            return &part;
        }
    }
    return nullptr;
}

QStringList WordDocument::bookmarkNames() const {
    QStringList names;
    QDomDocument document = m_document;  // a second handle on the same tree
    const QDomNodeList starts =
        document.elementsByTagNameNS(kWordNs, QStringLiteral("bookmarkStart"));
    for (int i = 0; i < starts.size(); ++i) {
        names.append(wordAttribute(starts.at(i).toElement(), QStringLiteral("name")));
    }
    return names;
}

// With duplicate names the first start in document order wins. The result is a handle on the live
// tree, so changes made through it change the document although this method is const. A null
// element means there is no such bookmark.
QDomElement WordDocument::findBookmarkStart(const QString& name) const {
    QDomDocument document = m_document;  // a second handle on the same tree
    const QDomNodeList starts =
        document.elementsByTagNameNS(kWordNs, QStringLiteral("bookmarkStart"));
    for (int i = 0; i < starts.size(); ++i) {
        const QDomElement start = starts.at(i).toElement();
        if (wordAttribute(start, QStringLiteral("name")) == name) {
            return start;
        }
    }
    return QDomElement();
}

// Walks the siblings after the start and removes Word elements until the matching end. The end is
// matched by id, since bookmarks may nest or overlap. With start A, run, start B, run, end A,
// clearing A removes both runs and keeps start B.
QDomElement WordDocument::clearBookmark(const QDomElement& start) {
    const QString id = wordAttribute(start, QStringLiteral("id"));
    // The content lies between start and the end with the same id. Our template keeps both in
    // one paragraph; a bookmark that spans paragraphs has the rest of the start's paragraph
    // cleared.
    QDomNode node = start.nextSibling();
    while (!node.isNull()) {
        const QDomElement element = node.toElement();
        if (!element.isNull() && element.namespaceURI() == kWordNs &&
            element.localName() == QStringLiteral("bookmarkEnd") &&
            wordAttribute(element, QStringLiteral("id")) == id) {
            break;
        }
        // Fetched before the removal, because a node taken out of the tree no longer has a next
        // sibling.
        const QDomNode next = node.nextSibling();
        const bool marker = element.localName() == QStringLiteral("bookmarkStart") ||
                            element.localName() == QStringLiteral("bookmarkEnd");
        // The markers of other bookmarks stay, so those can still be found and filled later.
        // Paragraph properties stay as well, and so do nodes that are not Word elements.
        if (!element.isNull() && element.namespaceURI() == kWordNs && !marker &&
            element.localName() != QStringLiteral("pPr")) {
            start.parentNode().removeChild(node);
        }
        node = next;
    }
    // New runs take the formatting of the paragraph mark, where the template sets the font of a
    // value cell.
    const QDomElement paragraph = start.parentNode().toElement();
    const QDomElement paragraphProperties = paragraph.firstChildElement(QStringLiteral("w:pPr"));
    const QDomElement markProperties =
        paragraphProperties.firstChildElement(QStringLiteral("w:rPr"));
    // Null when the paragraph has no properties or its mark has none; the callers then build a run
    // without formatting.
    return markProperties;
}

// Builds a single run out of text pieces, breaks and tabs. "5.01 V\nok" becomes a text element
// "5.01 V", a break and a text element "ok". An empty text leaves an empty run, so it serves to
// blank a bookmark.
bool WordDocument::setBookmarkText(const QString& name, const QString& text) {
    const QDomElement start = findBookmarkStart(name);
    if (start.isNull()) {
        return false;
    }
    const QDomElement properties = clearBookmark(start);
    QDomElement run = wordElement(m_document, QStringLiteral("r"));
    if (!properties.isNull()) {
        // Cloned, because appending the node itself would move it out of the paragraph mark. It
        // goes in first, as run properties must precede the content of a run.
        run.appendChild(properties.cloneNode(true));
    }
    QString pending;
    auto flushText = [&] {
        if (pending.isEmpty()) {
            return;
        }
        QDomElement t = wordElement(m_document, QStringLiteral("t"));
        // Without this attribute, leading and trailing spaces of the piece may be dropped when the
        // document is read.
        t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        t.appendChild(m_document.createTextNode(pending));
        run.appendChild(t);
        pending.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Dropped so that "\r\n" gives one break, the one for the line feed.
        if (c == u'\r') {
            continue;
        }
        if (c == u'\n' || c == u'\t') {
            // The text gathered so far has to enter the run before the break or tab, or the order
            // would change.
            flushText();
            run.appendChild(
                wordElement(m_document, c == u'\n' ? QStringLiteral("br") : QStringLiteral("tab")));
        } else if (isXmlCharacter(c)) {
            pending.append(c);
        }
    }
    // Writes the piece after the last break; with nothing pending it adds no element.
    flushText();
    // Right after the start means before the end marker, so the run lies inside the bookmark and a
    // later call for the same name replaces it.
    start.parentNode().insertAfter(run, start);
    return true;
}

// Stores the image bytes as a new part and makes them reachable from the main document. Returns
// the relationship id that the drawing has to name.
QString WordDocument::addPicturePart(const QByteArray& png) {
    int number = 1;
    // Takes the lowest free number: with image1.png and image3.png present, the new part is
    // image2.png.
    while (findPart(QStringLiteral("word/media/image%1.png").arg(number)) != nullptr) {
        ++number;
    }
    const QString target = QStringLiteral("media/image%1.png").arg(number);
    // The part name is the full path in the package, while the relationship target is relative to
    // the folder of word/document.xml, hence the added "word/".
    m_parts.append(Part{QStringLiteral("word/") + target, png});

    QString relationshipId;
    int idNumber = 1;
    // Ids must be unique within the relationships part, so each candidate is compared with the
    // entries already there. Nodes that are not elements give an empty id and match none.
    const QDomNodeList relationships = m_relationships.documentElement().childNodes();
    do {
        relationshipId = QStringLiteral("rIdPicture%1").arg(idNumber++);
        bool taken = false;
        for (int i = 0; i < relationships.size() && !taken; ++i) {
            taken =
                relationships.at(i).toElement().attribute(QStringLiteral("Id")) == relationshipId;
        }
        if (!taken) {
            break;
        }
    } while (true);
    // Created in the namespace of the package relationships, so that it is read as an entry of the
    // same kind as its neighbours.
    QDomElement relationship =
        m_relationships.createElementNS(kPackageRelNs, QStringLiteral("Relationship"));
    relationship.setAttribute(QStringLiteral("Id"), relationshipId);
    relationship.setAttribute(QStringLiteral("Type"), kImageRelType);
    relationship.setAttribute(QStringLiteral("Target"), target);
    m_relationships.documentElement().appendChild(relationship);

    // PNG parts need their content type once.
    QDomElement types = m_contentTypes.documentElement();
    bool hasPng = false;
    for (QDomElement d = types.firstChildElement(QStringLiteral("Default")); !d.isNull();
         d = d.nextSiblingElement(QStringLiteral("Default"))) {
        // Extensions are compared without regard to case, so an existing entry for "PNG" counts
        // and no second one is added.
        hasPng = hasPng || d.attribute(QStringLiteral("Extension"))
                                   .compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0;
    }
    if (!hasPng) {
        QDomElement pngType =
            m_contentTypes.createElementNS(kContentTypesNs, QStringLiteral("Default"));
        pngType.setAttribute(QStringLiteral("Extension"), QStringLiteral("png"));
        pngType.setAttribute(QStringLiteral("ContentType"), QStringLiteral("image/png"));
        types.insertBefore(pngType, types.firstChild());
    }
    return relationshipId;
}

// Checks the bookmark and the picture first, then adds the image part, clears the bookmark and
// builds the drawing from the inside out. Without the bookmark nothing is loaded and
// *pictureMissing is left as it was.
bool WordDocument::insertBookmarkPicture(const QString& name, const QString& picturePath,
                                         bool* pictureMissing) {
    const QDomElement start = findBookmarkStart(name);
    if (start.isNull()) {
        return false;
    }
    const QImage image(picturePath);
    if (pictureMissing != nullptr) {
        *pictureMissing = image.isNull();
    }
    // Comes before the first change, so the bookmark keeps what it held and the package gains no
    // part.
    if (image.isNull()) {
        return true;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoded again whatever the source format was, so the bytes agree with the .png name and the
    // declared content type.
    image.save(&buffer, "PNG");
    const QString relationshipId = addPicturePart(png);

    // Size at 96 dots per inch (9525 EMU per pixel), shrunk to the text width.
    qint64 width = qint64(image.width()) * 9525;
    qint64 height = qint64(image.height()) * 9525;
    // A picture of 1280 by 960 pixels is 12192000 by 9144000 EMU. The width becomes 6120000 and
    // the height 9144000 * 6120000 / 12192000 = 4590000. At 642 pixels (6115050) the width still
    // fits, at 643 (6124575) it is reduced. Height has no limit of its own.
    if (width > kMaxPictureWidthEmu) {
        // Uses the old width, so it must run before width is overwritten.
        height = height * kMaxPictureWidthEmu / width;
        width = kMaxPictureWidthEmu;
    }
    // Counts up from 1000 for the life of the object, so two pictures placed by it carry the ids
    // 1000 and 1001.
    const int drawingId = m_nextDrawingId++;
    const QString cx = QString::number(width);
    const QString cy = QString::number(height);

    QDomDocument& d = m_document;
    auto make = [&d](const QString& ns, const QString& qualified) {
        return d.createElementNS(ns, qualified);
    };
    const QDomElement properties = clearBookmark(start);
    QDomElement run = wordElement(d, QStringLiteral("r"));
    if (!properties.isNull()) {
        run.appendChild(properties.cloneNode(true));
    }
    QDomElement drawing = wordElement(d, QStringLiteral("drawing"));
    // An inline shape sits in the line like a character. The nesting is run, w:drawing, wp:inline,
    // a:graphic, a:graphicData, pic:pic.
    QDomElement inlineShape = make(kDrawingNs, QStringLiteral("wp:inline"));
    for (const char* side : {"distT", "distB", "distL", "distR"}) {
        inlineShape.setAttribute(QString::fromLatin1(side), QStringLiteral("0"));
    }
    QDomElement extent = make(kDrawingNs, QStringLiteral("wp:extent"));
    extent.setAttribute(QStringLiteral("cx"), cx);
    extent.setAttribute(QStringLiteral("cy"), cy);
    QDomElement docPr = make(kDrawingNs, QStringLiteral("wp:docPr"));
    docPr.setAttribute(QStringLiteral("id"), drawingId);
    docPr.setAttribute(QStringLiteral("name"), QStringLiteral("Picture %1").arg(drawingId));
    QDomElement frame = make(kDrawingNs, QStringLiteral("wp:cNvGraphicFramePr"));
    QDomElement locks = make(kMainDrawingNs, QStringLiteral("a:graphicFrameLocks"));
    // Keeps width and height in proportion when a user resizes the picture in the document.
    locks.setAttribute(QStringLiteral("noChangeAspect"), QStringLiteral("1"));
    frame.appendChild(locks);
    QDomElement graphic = make(kMainDrawingNs, QStringLiteral("a:graphic"));
    QDomElement graphicData = make(kMainDrawingNs, QStringLiteral("a:graphicData"));
    // Tells the reading program what kind of content graphicData holds, so it must be the
    // namespace of the pic:pic element inside.
    graphicData.setAttribute(QStringLiteral("uri"), kPictureNs);
    QDomElement pic = make(kPictureNs, QStringLiteral("pic:pic"));
    QDomElement nvPicPr = make(kPictureNs, QStringLiteral("pic:nvPicPr"));
    QDomElement cNvPr = make(kPictureNs, QStringLiteral("pic:cNvPr"));
    cNvPr.setAttribute(QStringLiteral("id"), QStringLiteral("0"));
    cNvPr.setAttribute(QStringLiteral("name"), QStringLiteral("Picture %1").arg(drawingId));
    nvPicPr.appendChild(cNvPr);
    nvPicPr.appendChild(make(kPictureNs, QStringLiteral("pic:cNvPicPr")));
    QDomElement blipFill = make(kPictureNs, QStringLiteral("pic:blipFill"));
    QDomElement blip = make(kMainDrawingNs, QStringLiteral("a:blip"));
    // The link to the image bytes: the id leads through the relationships part to the file under
    // word/media.
    blip.setAttributeNS(kRelNs, QStringLiteral("r:embed"), relationshipId);
    QDomElement stretch = make(kMainDrawingNs, QStringLiteral("a:stretch"));
    // Together with a:stretch this spreads the whole image over the area of the shape.
    stretch.appendChild(make(kMainDrawingNs, QStringLiteral("a:fillRect")));
    blipFill.appendChild(blip);
    blipFill.appendChild(stretch);
    QDomElement spPr = make(kPictureNs, QStringLiteral("pic:spPr"));
    QDomElement xfrm = make(kMainDrawingNs, QStringLiteral("a:xfrm"));
    QDomElement off = make(kMainDrawingNs, QStringLiteral("a:off"));
    off.setAttribute(QStringLiteral("x"), QStringLiteral("0"));
    off.setAttribute(QStringLiteral("y"), QStringLiteral("0"));
    QDomElement ext = make(kMainDrawingNs, QStringLiteral("a:ext"));
    // The same size as in wp:extent; change both together.
    ext.setAttribute(QStringLiteral("cx"), cx);
    ext.setAttribute(QStringLiteral("cy"), cy);
    xfrm.appendChild(off);
    xfrm.appendChild(ext);
    QDomElement geometry = make(kMainDrawingNs, QStringLiteral("a:prstGeom"));
    geometry.setAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    geometry.appendChild(make(kMainDrawingNs, QStringLiteral("a:avLst")));
    spPr.appendChild(xfrm);
    spPr.appendChild(geometry);
    // The schema fixes the order of these children: description, then fill, then shape properties.
    pic.appendChild(nvPicPr);
    pic.appendChild(blipFill);
    pic.appendChild(spPr);
    graphicData.appendChild(pic);
    graphic.appendChild(graphicData);
    // Here too the order is prescribed: extent, docPr, frame properties, graphic.
    inlineShape.appendChild(extent);
    inlineShape.appendChild(docPr);
    inlineShape.appendChild(frame);
    inlineShape.appendChild(graphic);
    drawing.appendChild(inlineShape);
    run.appendChild(drawing);
    start.parentNode().insertAfter(run, start);
    return true;
}

// Serialises the three trees into their parts and writes the parts to a new archive. The object
// stays usable, so it can be filled further and saved again.
bool WordDocument::saveAs(const QString& path, QString* error) {
    auto fail = [error](const QString& message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    // A filled template is a document: its main part changes its content type.
    for (QDomElement o =
             m_contentTypes.documentElement().firstChildElement(QStringLiteral("Override"));
         !o.isNull(); o = o.nextSiblingElement(QStringLiteral("Override"))) {
        // Other overrides, such as those for styles, keep their type. A package that was a .docx
        // from the start has no match and passes unchanged.
        if (o.attribute(QStringLiteral("ContentType")) == kTemplateMainType) {
            o.setAttribute(QStringLiteral("ContentType"), kDocumentMainType);
        }
    }
    // The -1 adds no line breaks or indentation between elements, so the text of the document
    // gains no white space.
    findPart(kDocumentPart)->data = m_document.toByteArray(-1);
    findPart(kRelationshipsPart)->data = m_relationships.toByteArray(-1);
    findPart(kContentTypesPart)->data = m_contentTypes.toByteArray(-1);

    // libzip writes a temporary file next to the target and renames it at zip_close.
    int errorCode = 0;
    // Truncating drops the entries of an archive already at this path; otherwise old and new parts
    // would mix.
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (archive == nullptr) {
        return fail(QCoreApplication::translate("WordDocument", "无法创建文件%1").arg(path));
    }
    // [Content_Types].xml first, as Office writes it.
    QVector<const Part*> order;
    for (const Part& part : m_parts) {
        if (part.name == kContentTypesPart) {
            // Pointers into m_parts hold here because the list is not changed until the archive is
            // closed.
            order.prepend(&part);
        } else {
            order.append(&part);
        }
    }
    for (const Part* part : order) {
        // The bytes are not copied; libzip reads them at zip_close, so the parts must stay
        // untouched until then.
        zip_source_t* source = zip_source_buffer(archive, part->data.constData(),
                                                 static_cast<zip_uint64_t>(part->data.size()), 0);
        if (source == nullptr ||
            zip_file_add(archive, part->name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source that was added belongs to the archive; one that was refused is still ours
            // to free.
            if (source != nullptr) {
                zip_source_free(source);
            }
            zip_discard(archive);
            return fail(QCoreApplication::translate("WordDocument", "无法写入文件%1").arg(path));
        }
    }
    // A failed close leaves the archive open. The reason is therefore copied out first, and
    // zip_discard then releases it without writing.
    if (zip_close(archive) != 0) {
        const QString reason = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return fail(
            QCoreApplication::translate("WordDocument", "无法写入文件%1：%2").arg(path, reason));
    }
    return true;
}
