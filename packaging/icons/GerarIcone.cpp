// Renders the program's symbol (an SVG file) as a square PNG of a given side, for the icon theme's fixed sizes.
// Usage: quorvane_gerar_icone <symbol.svg> <side> <out.png>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication aplicacao(argc, argv);
    const QStringList argumentos = QGuiApplication::arguments();
    bool numero = false;
    const int lado = argumentos.size() == 4 ? argumentos[2].toInt(&numero) : 0;
    QSvgRenderer simbolo(argumentos.value(1));
    if (!numero || lado <= 0 || !simbolo.isValid()) {
        std::fprintf(stderr, "usage: quorvane_gerar_icone <symbol.svg> <side> <out.png>\n");
        return 2;
    }
    QImage imagem(lado, lado, QImage::Format_ARGB32_Premultiplied);
    imagem.fill(Qt::transparent);
    QPainter pintor(&imagem);
    pintor.setRenderHint(QPainter::Antialiasing);
    simbolo.render(&pintor, QRectF(0, 0, lado, lado));
    pintor.end();
    return imagem.save(argumentos[3], "PNG") ? 0 : 1;
}
