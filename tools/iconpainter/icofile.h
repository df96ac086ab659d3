#ifndef ICOFILE_H
#define ICOFILE_H

#include <QByteArray>
#include <QList>
#include <QImage>

// Builds a Windows .ico file: one directory entry per image, 32 bits per
// pixel with alpha. Images of 256 pixels are stored as PNG (the form Windows
// Vista and later read for that size); smaller ones as a bottom-up BGRA DIB
// with an AND mask, which every Windows version reads. Returns an empty array
// for an image that an .ico cannot hold (larger than 256, or null).
QByteArray icoFile(const QList<QImage> &images);

#endif // ICOFILE_H
