#pragma once
// The QApplication of a widget test program, created once for all its tests; included by each Qt test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& texto, std::ostream* saida) {
    *saida << '"' << texto.toStdString() << '"';
}

class AmbienteQt : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char nome_[8] = "teste";
    char* argv_[2] = {nome_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] inline const auto* const ambienteQt = ::testing::AddGlobalTestEnvironment(new AmbienteQt);
