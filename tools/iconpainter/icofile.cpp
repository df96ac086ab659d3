#include "icofile.h"

#include <QBuffer>
#include <QtEndian>

namespace {

// The directory entry stores width and height in one byte each, 0 meaning 256.
constexpr int maxIconSize = 256;
constexpr int dirHeaderSize = 6;
constexpr int dirEntrySize = 16;
constexpr int bitmapInfoHeaderSize = 40;

void putU8(QByteArray &out, quint8 v)
{
    out.append(char(v));
}

void putU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

QByteArray pngData(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// BITMAPINFOHEADER, the colour bitmap and the AND mask. The height in the
// header counts both bitmaps, hence twice the image height.
QByteArray dibData(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const int maskStride = ((w + 31) / 32) * 4; // mask rows are padded to 32 bits
    QByteArray out;
    putU32(out, bitmapInfoHeaderSize);
    putU32(out, quint32(w));
    putU32(out, quint32(2 * h));
    putU16(out, 1);  // planes
    putU16(out, 32); // bits per pixel
    putU32(out, 0);  // BI_RGB
    putU32(out, quint32(w * h * 4 + maskStride * h));
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            putU8(out, quint8(qBlue(line[x])));
            putU8(out, quint8(qGreen(line[x])));
            putU8(out, quint8(qRed(line[x])));
            putU8(out, quint8(qAlpha(line[x])));
        }
    }
    // The mask marks fully transparent pixels, for readers that ignore alpha.
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(quint8(row[x / 8]) | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

} // namespace

QByteArray icoFile(const QList<QImage> &images)
{
    QList<QByteArray> payloads;
    for (const QImage &image : images) {
        if (image.isNull() || image.width() > maxIconSize || image.height() > maxIconSize)
            return {};
        const bool large = image.width() == maxIconSize;
        payloads.append(large ? pngData(image) : dibData(image));
    }

    QByteArray out;
    putU16(out, 0); // reserved
    putU16(out, 1); // resource type: icon
    putU16(out, quint16(images.size()));
    quint32 offset = quint32(dirHeaderSize + dirEntrySize * images.size());
    for (int i = 0; i < images.size(); ++i) {
        putU8(out, quint8(images[i].width() % maxIconSize));
        putU8(out, quint8(images[i].height() % maxIconSize));
        putU8(out, 0); // no palette
        putU8(out, 0); // reserved
        putU16(out, 1); // planes
        putU16(out, 32); // bits per pixel
        putU32(out, quint32(payloads[i].size()));
        putU32(out, offset);
        offset += quint32(payloads[i].size());
    }
    for (const QByteArray &payload : payloads)
        out.append(payload);
    return out;
}
