#include "ui/Aparencia.h"

#include <QFontDatabase>
#include <QPainter>
#include <QSvgRenderer>

namespace {
const QColor AzulEscuro(0x0B, 0x4F, 0x8C);
const QColor Verde(0x3C, 0xB3, 0x71);

// The symbol, two arrows chasing each other round a circle, is one drawing: the same file becomes the icons that
// are installed for the desktop's menu and launcher.
void DesenharSimbolo(QPainter& p, const QRectF& area) {
    QSvgRenderer simbolo(QStringLiteral(":/icones/simbolo.svg"));
    simbolo.render(&p, area);
}
}  // namespace

void PrepararFonte() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) return;
    // Only the regular face: Wine's bold face draws thin strokes at small sizes, while the bold that Qt derives
    // from the regular one looks as it should.
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
}

QPixmap Logotipo() {
    QPixmap imagem(241, 145);
    imagem.fill(Qt::white);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    DesenharSimbolo(p, QRectF(10, 22, 100, 100));

    QFont nome(QStringLiteral("Tahoma"));
    nome.setPixelSize(25);
    nome.setBold(true);
    p.setFont(nome);
    p.setPen(AzulEscuro);
    p.drawText(QRectF(116, 38, 125, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvane"));

    QFont subtitulo(QStringLiteral("Tahoma"));
    subtitulo.setPixelSize(15);
    p.setFont(subtitulo);
    p.setPen(Verde.darker(120));
    p.drawText(QRectF(118, 78, 123, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sincronizador"));
    return imagem;
}

QString NomeDoIcone() {
    return QStringLiteral("br.com.quorvane.Sincronizador");
}

QIcon IconePrograma() {
    QIcon icone;
    for (int lado : {16, 24, 32, 48, 64, 128}) {
        QPixmap imagem(lado, lado);
        imagem.fill(Qt::transparent);
        QPainter p(&imagem);
        p.setRenderHint(QPainter::Antialiasing);
        DesenharSimbolo(p, QRectF(0, 0, lado, lado));
        p.end();
        icone.addPixmap(imagem);
    }
    return QIcon::fromTheme(NomeDoIcone(), icone);
}
