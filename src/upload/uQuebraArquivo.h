#pragma once
// Cuts an export file into numbered parts ("0001.txt", ...) of about `limite` data lines, each beginning
// with the file's header line, never separating a record from its child records. The source is streamed:
// only the header and the current line are held.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

class EstadoExecucao;

// The source could not be opened or read; the text is the system's reason.
class EOrigemIlegivel : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TQuebraArquivo {
public:
    // `pastaTemporaria`: native folder ending with "/", created when missing. `aoFecharParte` receives the
    // name of each part closed inside the loop (the last part, closed at the end, is not announced).
    TQuebraArquivo(int32_t limite, std::string pastaTemporaria,
                   std::function<void(const std::string& nomeParte)> aoFecharParte, const EstadoExecucao& estado);
    ~TQuebraArquivo();

    // Writes the parts of the native file `origem`. Throws EOrigemIlegivel when the source cannot be read,
    // std::runtime_error on any other input or output error and EAbortado once the run is stopped (tested
    // before every block). Parts closed so far stay; the part being written is deleted.
    void Quebrar(const std::string& origem);

    // False for the child record types, which stay in the part of their parent.
    static bool PodeQuebrar(std::string_view tipo);
    // "0001.txt"; five and more digits from 10000 on.
    static std::string NomeParte(int32_t numero);

private:
    class Escritor;

    void QuebrarPartes(const std::string& origem);
    void AbrirParte();
    void FecharParte();

    const int32_t limite_;
    const std::string pastaTemporaria_;
    const std::function<void(const std::string&)> aoFecharParte_;
    const EstadoExecucao& estado_;
    std::string cabecalho_;
    int32_t numeroParte_ = 1;
    int32_t linhasNaParte_ = 0;
    std::unique_ptr<Escritor> parte_;  // the open part, if any
};
