#include "ui/Aparencia.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

namespace {
const QColor AzulEscuro(0x0B, 0x4F, 0x8C);
const QColor AzulClaro(0x2F, 0x9B, 0xE0);
const QColor Verde(0x3C, 0xB3, 0x71);

// Two arrows chasing each other round a circle: the sign of a synchronisation.
void DesenharSimbolo(QPainter& p, const QRectF& area) {
    QLinearGradient fundo(area.topLeft(), area.bottomRight());
    fundo.setColorAt(0, AzulClaro);
    fundo.setColorAt(1, AzulEscuro);
    p.setPen(Qt::NoPen);
    p.setBrush(fundo);
    p.drawRoundedRect(area, area.width() * 0.22, area.width() * 0.22);

    const QRectF circulo =
        area.adjusted(area.width() * 0.24, area.height() * 0.24, -area.width() * 0.24, -area.height() * 0.24);
    const qreal espessura = area.width() * 0.09;
    const qreal ponta = area.width() * 0.13;
    for (int metade = 0; metade < 2; ++metade) {
        const QColor cor = metade == 0 ? Qt::white : Verde.lighter(130);
        p.setPen(QPen(cor, espessura, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        const int inicio = metade * 180 + 20;
        p.drawArc(circulo, inicio * 16, 130 * 16);

        // Arrow head at the end of the arc.
        const qreal fim = qDegreesToRadians(static_cast<qreal>(inicio + 130));
        const QPointF centro = circulo.center();
        const qreal raio = circulo.width() / 2;
        const QPointF base(centro.x() + raio * std::cos(fim), centro.y() - raio * std::sin(fim));
        const QPointF tangente(std::sin(fim), std::cos(fim));  // direction of travel (counter-clockwise)
        const QPointF normal(std::cos(fim), -std::sin(fim));
        QPainterPath seta;
        seta.moveTo(base + tangente * ponta);
        seta.lineTo(base + normal * ponta * 0.8);
        seta.lineTo(base - normal * ponta * 0.8);
        seta.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(cor);
        p.drawPath(seta);
    }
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
    return icone;
}
