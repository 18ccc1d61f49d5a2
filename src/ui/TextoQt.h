#pragma once
// The Qt edge of the text model: the core's Windows-1252 text to QString and back.
#include <QString>
#include <string>

#include "util/Texto.h"

inline QString ParaQString(const std::string& cp1252) {
    return QString::fromUtf8(Cp1252ParaUtf8(cp1252));
}
inline std::string ParaTexto(const QString& texto) {
    return Utf8ParaCp1252(texto.toUtf8().toStdString());
}
