#pragma once
// The Qt application object of a test program, created once for all its tests (QCoreApplication for the
// scheduler and the service, QApplication for widgets).
#include <gtest/gtest.h>

#include <memory>

template <class Aplicacao>
class AplicacaoQtDeTeste : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<Aplicacao>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char nome_[8] = "teste";
    char* argv_[2] = {nome_, nullptr};
    std::unique_ptr<Aplicacao> app_;
};
