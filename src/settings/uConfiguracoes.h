#pragma once
// The settings store: every value lives in the INI file and is read anew at every call (no cache).
// All text is Windows-1252. Callable from any thread.
#include <cstdint>
#include <set>
#include <string>

// The place of an export-folder entry in the oldest-file choice: its local last-write time in two-second
// steps, then its native name in natural order, where runs of digits compare as numbers ("9998.txt" before
// "10000.txt", so split parts go in their own order) and every other byte by its value.
struct IdadeArquivo {
    std::int64_t passo;
    std::string nome;

    IdadeArquivo(std::string nomeNativo, std::int64_t ultimaEscrita);
    bool operator<(const IdadeArquivo& outra) const;
};

class TConfiguracoes {
public:
    TConfiguracoes() = delete;

    // Path of the settings file (native). Set once at start-up; by default
    // DiretorioDoExecutavel() + "ConfigQuorvane.ini". Tests point it at a file of their own.
    static void DefinirArquivo(const std::string& caminho);
    static std::string Arquivo();

    static std::string LerConfiguracao(const std::string& secao, const std::string& chave,
                                       const std::string& padrao);
    // Throws std::runtime_error "Unable to write to <path>" when the file cannot be written.
    static void GravarConfiguracao(const std::string& secao, const std::string& chave, const std::string& valor);

    static std::string GetToken();
    static std::string GetPastaImportacao();
    static std::string GetPastaExportacao();
    static std::string GetPastaExportados();
    static std::string GetComandoPosDownload();
    static std::string GetComandoPreEnvio();
    static std::string GetTipoErp();
    static std::string GetWebService();
    static std::string GetDataInicial();
    static std::string GetVersao();

    static int32_t GetTimerImportacao();
    static int32_t GetTimerExportacao();
    static int32_t GetQtdeRegistrosArquivo();

    static bool GetQuebrarArquivo();
    static bool GetEnviarEmailParaSuporte();
    static bool GetRemoverPrimeiraLinha();
    static bool GetModoSilencioso();

    // The company token
    static std::string GetTokenDecodificado();
    static std::string GetNomeEmpresa();
    static int32_t GetIdCliente();

    // Native name (no folder) of the oldest "*.txt" entry of `pasta` (a Windows-1252 folder setting),
    // or empty, in the order of IdadeArquivo. Names in `ignorar` (native) are passed over.
    static std::string GetArquivoMaisAntigo(const std::string& pasta, const std::set<std::string>& ignorar = {});
};
