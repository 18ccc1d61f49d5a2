#pragma once
// The QApplication of a widget test program, created once for all its tests; included by each Qt test.
#include <QApplication>
#include <QString>
#include <ostream>

#include "support/AplicacaoQtDeTeste.h"

inline void PrintTo(const QString& texto, std::ostream* saida) {
    *saida << '"' << texto.toStdString() << '"';
}

[[maybe_unused]] inline const auto* const ambienteQt =
    ::testing::AddGlobalTestEnvironment(new AplicacaoQtDeTeste<QApplication>);
