#pragma once
// The QCoreApplication of a test program with no widgets (the scheduler, the service); included by each such test.
#include <QCoreApplication>

#include "support/AplicacaoQtDeTeste.h"

[[maybe_unused]] inline const auto* const ambienteQtCore =
    ::testing::AddGlobalTestEnvironment(new AplicacaoQtDeTeste<QCoreApplication>);
