#include "settings/uConfiguracoes.h"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/ArquivoPerfil.h"
#include "platform/Arquivos.h"
#include "platform/Sistema.h"
#include "util/Textos.h"
#include "util/uFuncoesUtils.h"

namespace {

const std::string kConfiguracao = "CONFIGURACAO";
const std::string kSincronizacao = "SINCRONIZACAO";

// Serialises every access to the settings file within the process, and the choice of that file.
std::mutex& Trava() {
    static std::mutex trava;
    return trava;
}

std::optional<std::string>& ArquivoDefinido() {
    static std::optional<std::string> arquivo;
    return arquivo;
}

std::string ArquivoAtual() {
    return ArquivoDefinido().value_or(DiretorioDoExecutavel() + txt::ArquivoConfiguracao);
}

// The program's first write to a settings file also removes the copies a killed program left beside it.
// Writing is safe ground for that: only the one program that holds the file (InstanciaUnica) ever writes.
void RemoverTemporariosNaPrimeiraGravacao(const std::string& arquivo) {
    static std::set<std::string> arquivosLimpos;
    if (arquivosLimpos.insert(arquivo).second) RemoverTemporariosAbandonados(arquivo);
}

std::string Ler(const std::string& chave) {
    return TConfiguracoes::LerConfiguracao(kConfiguracao, chave, "");
}

// Empty (missing or blank) gives the default; any other text must be an integer.
int32_t LerInteiro(const std::string& chave, int32_t padrao) {
    if (Ler(chave).empty()) return padrao;
    return StrToInt(Ler(chave));
}

// Booleans written by the settings dialog: "-1" is true, anything else false.
bool LerBooleano(const std::string& chave) {
    return Ler(chave) == "-1";
}

std::string ComLetras(std::string texto, char de, char ate, int deslocamento) {
    for (char& c : texto) {
        if (c >= de && c <= ate) c = static_cast<char>(c + deslocamento);
    }
    return texto;
}
std::string Minusculas(std::string texto) {
    return ComLetras(std::move(texto), 'A', 'Z', 'a' - 'A');
}
std::string Maiusculas(std::string texto) {
    return ComLetras(std::move(texto), 'a', 'z', 'A' - 'a');
}

// Local last-write time in two-second steps, the resolution the oldest-file choice compares at.
std::int64_t PassoDeDoisSegundos(std::int64_t instante) {
    const std::int64_t segundos = SegundosLocais(static_cast<std::time_t>(instante));
    return segundos >= 0 ? segundos / 2 : (segundos - 1) / 2;
}

bool EhDigito(char c) {
    return c >= '0' && c <= '9';
}

std::size_t FimDosDigitos(std::string_view texto, std::size_t i) {
    while (i < texto.size() && EhDigito(texto[i])) ++i;
    return i;
}

// Natural order: a run of digits in both names compares as a number (without its leading zeros, the longer
// one is greater; of equal length the digits decide); any other byte compares by its value. A number thus
// sits among the bytes where the digits do, so the order is total once names that differ only in leading
// zeros are set apart by their bytes.
int CompararNatural(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (EhDigito(a[i]) && EhDigito(b[j])) {
            while (a[i] == '0' && i + 1 < a.size() && EhDigito(a[i + 1])) ++i;
            while (b[j] == '0' && j + 1 < b.size() && EhDigito(b[j + 1])) ++j;
            const std::size_t fimA = FimDosDigitos(a, i), fimB = FimDosDigitos(b, j);
            if (fimA - i != fimB - j) return fimA - i < fimB - j ? -1 : 1;
            if (const int c = a.substr(i, fimA - i).compare(b.substr(j, fimB - j)); c != 0) return c;
            i = fimA;
            j = fimB;
        } else if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        } else {
            ++i, ++j;
        }
    }
    return (i < a.size()) - (j < b.size());
}

}  // namespace

IdadeArquivo::IdadeArquivo(std::string nomeNativo, std::int64_t ultimaEscrita)
    : passo(PassoDeDoisSegundos(ultimaEscrita)), nome(std::move(nomeNativo)) {}

bool IdadeArquivo::operator<(const IdadeArquivo& outra) const {
    if (passo != outra.passo) return passo < outra.passo;
    const int natural = CompararNatural(nome, outra.nome);
    return natural != 0 ? natural < 0 : nome < outra.nome;
}

void TConfiguracoes::DefinirArquivo(const std::string& caminho) {
    std::lock_guard trava(Trava());
    ArquivoDefinido() = caminho;
}

std::string TConfiguracoes::Arquivo() {
    std::lock_guard trava(Trava());
    return ArquivoAtual();
}

std::string TConfiguracoes::LerConfiguracao(const std::string& secao, const std::string& chave,
                                            const std::string& padrao) {
    std::lock_guard trava(Trava());
    return LerValorPerfil(ArquivoAtual(), secao, chave, padrao);
}

void TConfiguracoes::GravarConfiguracao(const std::string& secao, const std::string& chave, const std::string& valor) {
    std::lock_guard trava(Trava());
    const std::string arquivo = ArquivoAtual();
    RemoverTemporariosNaPrimeiraGravacao(arquivo);
    GravarValorPerfil(arquivo, secao, chave, valor);
}

std::string TConfiguracoes::GetToken() {
    return LerConfiguracao(kConfiguracao, "token", txt::TokenNaoConfigurado);
}
std::string TConfiguracoes::GetPastaImportacao() {
    return Ler("PastaImportacao");
}
std::string TConfiguracoes::GetPastaExportacao() {
    return Ler("PastaExportacao");
}
std::string TConfiguracoes::GetPastaExportados() {
    return Ler("PastaExportados");
}
std::string TConfiguracoes::GetComandoPosDownload() {
    return Ler("ExecutarComandoPosDownload");
}
std::string TConfiguracoes::GetComandoPreEnvio() {
    return Ler("ExecutarComandoPreEnvio");
}
std::string TConfiguracoes::GetTipoErp() {
    return Minusculas(Ler("TipoErp"));
}
std::string TConfiguracoes::GetWebService() {
    return Ler("WebService");
}
std::string TConfiguracoes::GetVersao() {
    return txt::Versao;
}

std::string TConfiguracoes::GetDataInicial() {
    const std::string data = LerConfiguracao(kSincronizacao, "data_inicial", txt::DataInicialPadrao);
    return data.empty() ? txt::DataInicialPadrao : data;
}

int32_t TConfiguracoes::GetTimerImportacao() {
    return LerInteiro("TimerImportacao", 60);
}
int32_t TConfiguracoes::GetTimerExportacao() {
    return LerInteiro("TimerExportacao", 60);
}
int32_t TConfiguracoes::GetQtdeRegistrosArquivo() {
    return LerInteiro("QtdeRegistrosArquivo", 4000);
}

bool TConfiguracoes::GetQuebrarArquivo() {
    return LerBooleano("QuebrarArquivo");
}
bool TConfiguracoes::GetEnviarEmailParaSuporte() {
    return LerBooleano("EnviarEmailParaSuporte");
}
bool TConfiguracoes::GetRemoverPrimeiraLinha() {
    return LerBooleano("RemoverPrimeiraLinhaDoArquivo");
}

bool TConfiguracoes::GetModoSilencioso() {
    const std::string valor = Maiusculas(Ler("ModoSilencioso"));
    return valor == "TRUE" || valor == "1";
}

// The token operations replace any inner failure by their own message.
std::string TConfiguracoes::GetTokenDecodificado() {
    try {
        return DecodificarBase64(GetToken());
    } catch (...) {
        throw std::runtime_error(txt::FalhaDescriptografarToken);
    }
}

std::string TConfiguracoes::GetNomeEmpresa() {
    try {
        const std::string token = GetTokenDecodificado();
        const std::size_t fim = token.find("||");
        return fim == std::string::npos ? std::string() : token.substr(0, fim);
    } catch (...) {
        throw std::runtime_error(txt::TokenInvalido);
    }
}

int32_t TConfiguracoes::GetIdCliente() {
    try {
        const std::string token = GetTokenDecodificado();
        const std::size_t fim = token.find(" - ");
        return StrToInt(fim == std::string::npos ? std::string() : token.substr(0, fim));
    } catch (...) {
        throw std::runtime_error(txt::IdClienteInvalido);
    }
}

std::string TConfiguracoes::GetArquivoMaisAntigo(const std::string& pasta, const std::set<std::string>& ignorar) {
    // The file system lists in no useful order: equal steps go by name, so the choice is the same every time.
    std::optional<IdadeArquivo> escolhida;
    for (EntradaPasta& entrada : ListarPasta(TextoParaNativo(pasta) + "/", "*.txt")) {
        if (ignorar.contains(entrada.nome)) continue;
        IdadeArquivo idade(std::move(entrada.nome), entrada.ultimaEscrita);
        if (!escolhida || idade < *escolhida) escolhida = std::move(idade);
    }
    return escolhida ? escolhida->nome : std::string();
}
