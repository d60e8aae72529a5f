// Renders the artwork of assets/src/*.svg into the files the program loads:
// favicon.png, orvessa_logo.png, hvlogo.png and the Windows icon app_icon.ico.
//   orv_render_assets <svg directory> <output directory>
#include <cstdio>

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QImage render(const QString& svg, int size) {
    QSvgRenderer renderer(svg);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An ICO container whose entries are PNG images (read by Windows Vista and later).
bool write_ico(const QString& path, const QString& svg) {
    const int sizes[] = {16, 24, 32, 48, 64, 256};
    QList<QByteArray> images;
    for (const int s : sizes) images << png_bytes(render(svg, s));
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << quint16(0) << quint16(1) << quint16(images.size());
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const int s = sizes[i];
        stream << quint8(s >= 256 ? 0 : s) << quint8(s >= 256 ? 0 : s) << quint8(0) << quint8(0)
               << quint16(1) << quint16(32) << quint32(images[i].size()) << offset;
        offset += quint32(images[i].size());
    }
    for (const auto& image : images) stream.writeRawData(image.constData(), int(image.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <svg directory> <output directory>\n", argv[0]);
        return 2;
    }
    const QString src = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    bool ok = true;
    for (const char* name : {"favicon", "orvessa_logo", "hvlogo"}) {
        const QString svg = src + "/" + name + ".svg";
        ok = render(svg, 256).save(out + "/" + name + ".png", "PNG") && ok;
    }
    ok = write_ico(out + "/app_icon.ico", src + "/favicon.svg") && ok;
    if (!ok) std::fprintf(stderr, "writing the assets failed\n");
    return ok ? 0 : 1;
}
