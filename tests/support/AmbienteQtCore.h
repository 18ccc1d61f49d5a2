#pragma once
// The QCoreApplication of a test program with no widgets (the scheduler, the service), created once for all
// its tests; included by each such test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

class AmbienteQtCore : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char nome_[8] = "teste";
    char* argv_[2] = {nome_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] inline const auto* const ambienteQtCore = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);
