#pragma once
// The real program, copied into a folder of its own with its settings file, on a virtual X display (Xvfb),
// driven by synthetic clicks (xdotool) against the stand-in web service on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ServidorQuorvane.h"
#include "support/PastaTemporaria.h"

bool NoPath(const std::string& programa);

// A child process, ended (SIGKILL) when the object goes if it has not ended by then.
class Filho {
public:
    // `ambiente` entries replace or add to the test's own environment. The child's output goes nowhere
    // (its errors too when `silenciarErros`), to keep the test's output readable.
    Filho(const std::vector<std::string>& argumentos, const std::vector<std::string>& ambiente = {},
          bool silenciarErros = false);
    ~Filho();
    Filho(const Filho&) = delete;
    Filho& operator=(const Filho&) = delete;

    // Asks the child to end (SIGTERM), so that it can clean up after itself (Xvfb's lock and socket).
    void Encerrar(std::chrono::milliseconds limite);
    // Ends the child at once (SIGKILL), as a crash or a power cut would, and reaps it.
    void Matar();
    // The exit code once it has ended within `limite`; nothing otherwise.
    std::optional<int> Aguardar(std::chrono::milliseconds limite);

private:
    int pid_ = -1;
    std::optional<int> codigo_;
};

template <class F>
bool Aguardar(F condicao, std::chrono::milliseconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > prazo) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// What a window manager sends when the user clicks a window's close button.
void PedirFechamento(const std::string& display, const std::string& janela);

// Names of the regular files of `pasta`.
std::vector<std::string> Arquivos(const std::filesystem::path& pasta);

class Programa : public ::testing::Test {
protected:
    // Skips the test where Xvfb or xdotool is missing. Starts the display and the stand-in service, and
    // prepares the program's folder: the executable, its settings file, and the import, export and sent-files
    // folders beside them.
    void SetUp() override;
    void TearDown() override;

    std::string Executavel() const { return pasta.Arquivo("SincronizadorQuorvane"); }
    std::unique_ptr<Filho> IniciarPrograma();

    // xdotool's output, lines trimmed.
    std::string Xdotool(const std::string& argumentos) const;
    // The id of the first visible window whose name matches, or empty after `limite`.
    std::string JanelaChamada(const std::string& nome,
                              std::chrono::milliseconds limite = std::chrono::seconds(20)) const;
    // Clicks a point of the window's client area (its central part, below the menu bar).
    void Clicar(const std::string& janela, int x, int y) const;
    // "Enviar" and "Buscar arquivos".
    void ClicarEnviar(const std::string& janela) const;
    void ClicarBuscar(const std::string& janela) const;

    PastaTemporaria pasta;
    ServidorQuorvane servidor;
    std::optional<Filho> xvfb_;
    std::string display_;

private:
    void IniciarXvfb();
};
