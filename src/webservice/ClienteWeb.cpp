#include "webservice/ClienteWeb.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/Sistema.h"
#include "util/Excecoes.h"
#include "util/TThread.h"
#include "util/Textos.h"
#include "webservice/ArmazemCookies.h"
#include "webservice/EnderecoHttp.h"
#include "webservice/Proxy.h"

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr auto kFatia = std::chrono::milliseconds(50);  // longest wait before the stop flag and limits are checked
constexpr auto kIntervaloProgresso = std::chrono::milliseconds(50);
constexpr std::size_t kBlocoLeitura = 128 * 1024;
constexpr std::size_t kBlocoEscrita = 256 * 1024;
constexpr std::size_t kLimiteCabecalhoResposta = 64 * 1024;

const std::string kTipoFormulario = "application/x-www-form-urlencoded";

using Destino = std::function<void(std::string_view)>;
const Destino kDescartar = [](std::string_view) {};

std::string Formatar(std::string modelo, std::initializer_list<std::string_view> valores) {
    std::size_t posicao = 0;
    for (const std::string_view valor : valores) {
        posicao = modelo.find("%s", posicao);
        modelo.replace(posicao, 2, valor);
        posicao += valor.size();
    }
    return modelo;
}

std::string TextoDuracao(std::chrono::milliseconds duracao) {
    const auto ms = duracao.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

bool Ativo(std::chrono::milliseconds limite) {
    return limite.count() > 0;
}

// The counts of the progress events are 32-bit; a larger body shows as full.
int32_t Contagem(std::uint64_t bytes) {
    return static_cast<int32_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

bool FimDaConexao(const error_code& erro) {
    return erro == net::error::eof || erro == ssl::error::stream_truncated;
}

// A double quote, CR or LF in the file name would end the parameter or add lines to the part's header.
std::string ParametroNomeArquivo(std::string_view nome) {
    std::string parametro;
    for (const char c : nome) {
        if (c == '"')
            parametro += "%22";
        else if (c == '\r')
            parametro += "%0D";
        else if (c == '\n')
            parametro += "%0A";
        else
            parametro += c;
    }
    return parametro;
}

std::mutex mutexPadrao;
LimitesHttp& LimitesPadrao() {
    static LimitesHttp limites;
    return limites;
}

// Progress of one body transfer: begin, work at most every kIntervaloProgresso (the first and the last always),
// end.
class Transferencia {
public:
    explicit Transferencia(const ClienteWeb& cliente) : cliente_(cliente) {}

    void Iniciar(std::uint64_t esperado) {
        ativa_ = true;
        total_ = informado_ = 0;
        if (cliente_.OnWorkBegin) cliente_.OnWorkBegin(Contagem(esperado));
    }
    void Avancar(std::uint64_t bytes) {
        total_ += bytes;
        const auto agora = Relogio::now();
        if (informado_ == 0 || agora - ultimoAviso_ >= kIntervaloProgresso) Informar(agora);
    }
    void Terminar() {
        ativa_ = false;
        if (total_ != informado_) Informar(Relogio::now());
        if (cliente_.OnWorkEnd) cliente_.OnWorkEnd();
    }
    // The end event after a failure; the failure in progress is what the caller gets.
    void TerminarAposFalha() noexcept {
        if (!ativa_) return;
        try {
            Terminar();
        } catch (...) {
        }
    }
    bool Ativa() const { return ativa_; }

private:
    void Informar(Relogio::time_point agora) {
        informado_ = total_;
        ultimoAviso_ = agora;
        if (cliente_.OnWork) cliente_.OnWork(Contagem(total_));
    }

    const ClienteWeb& cliente_;
    bool ativa_ = false;
    std::uint64_t total_ = 0;
    std::uint64_t informado_ = 0;
    Relogio::time_point ultimoAviso_;
};

// The answer body being read: each block goes to the destination and to the progress. A failure there (a full
// disk, a stopped run) stops the parser and is raised again once the parser returns.
struct LeituraCorpo {
    Transferencia& transferencia;
    const Destino& destino;
    std::exception_ptr falha;

    template <class Acao>
    void Proteger(error_code& erro, Acao&& acao) noexcept {
        try {
            acao();
        } catch (...) {
            falha = std::current_exception();
            erro = net::error::operation_aborted;
        }
    }
    std::size_t Receber(std::string_view bloco, error_code& erro) noexcept {
        Proteger(erro, [&] {
            destino(bloco);
            transferencia.Avancar(bloco.size());
        });
        return erro ? 0 : bloco.size();
    }
    void RelancarFalha() const {
        if (falha) std::rethrow_exception(falha);
    }
};

// A body type that hands every block straight on to the reading in progress: nothing is kept in memory. The
// parser builds its reader before the header arrives, so the reader follows the body value, set afterwards.
struct CorpoEncaminhado {
    using value_type = LeituraCorpo*;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& leitura) : leitura_(leitura) {}
        void init(const boost::optional<std::uint64_t>&, error_code& erro) { erro = {}; }
        template <class Buffers>
        std::size_t put(const Buffers& buffers, error_code& erro) {
            erro = {};
            std::size_t usados = 0;
            for (const auto bloco : beast::buffers_range_ref(buffers)) {
                usados += leitura_->Receber({static_cast<const char*>(bloco.data()), bloco.size()}, erro);
                if (erro) break;
            }
            return usados;
        }
        void finish(error_code& erro) { erro = {}; }

    private:
        value_type& leitura_;
    };
};
using ParserResposta = http::response_parser<CorpoEncaminhado>;

// A piece of a request body: a text, or a file read from disk block by block.
struct Segmento {
    std::string texto;
    std::string caminho;  // native; empty for a text
    std::uint64_t tamanho = 0;
    std::string nomeArquivo;  // for the error text
};

std::uint64_t TamanhoCorpo(const std::vector<Segmento>& corpo) {
    std::uint64_t total = 0;
    for (const Segmento& s : corpo) total += s.tamanho;
    return total;
}

Segmento SegmentoTexto(std::string texto) {
    const auto tamanho = texto.size();
    return Segmento{std::move(texto), {}, tamanho, {}};
}

class LeitorCorpo {
public:
    explicit LeitorCorpo(const std::vector<Segmento>& segmentos) : segmentos_(segmentos) {}

    // Fills `destino` with up to `maximo` next bytes of the body; 0 at its end.
    std::size_t Ler(char* destino, std::size_t maximo) {
        std::size_t lidos = 0;
        while (lidos < maximo && indice_ < segmentos_.size()) {
            const Segmento& segmento = segmentos_[indice_];
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(maximo - lidos, segmento.tamanho - posicao_));
            if (segmento.caminho.empty()) {
                std::memcpy(destino + lidos, segmento.texto.data() + posicao_, n);
            } else {
                if (!arquivo_.is_open()) arquivo_.open(segmento.caminho, std::ios::binary);
                arquivo_.read(destino + lidos, static_cast<std::streamsize>(n));
                // A file that shrank since its size was taken would leave the declared length unmet.
                if (arquivo_.gcount() != static_cast<std::streamsize>(n))
                    throw std::runtime_error(Formatar(txt::FalhaLerArquivo, {segmento.nomeArquivo}));
            }
            lidos += n;
            posicao_ += n;
            if (posicao_ == segmento.tamanho) {
                ++indice_;
                posicao_ = 0;
                arquivo_.close();
            }
        }
        return lidos;
    }

private:
    const std::vector<Segmento>& segmentos_;
    std::size_t indice_ = 0;
    std::uint64_t posicao_ = 0;
    std::ifstream arquivo_;
};

struct Pedido {
    bool post = false;
    EnderecoHttp endereco;
    std::string tipoConteudo;
    std::vector<Segmento> corpo;
};

// Watches the time limits of the phase a request is in.
class Vigia {
public:
    enum class Fase { Conexao, Resposta, Fluxo };

    explicit Vigia(const LimitesHttp& limites) : limites_(limites) {}

    void IniciarPedido() { inicioPedido_ = Relogio::now(); }
    // The text of a connect that takes too long (the server's, or the proxy's while that is being reached).
    void ConectandoA(std::string textoEsgotado) { textoConexao_ = std::move(textoEsgotado); }
    void Iniciar(Fase fase) {
        fase_ = fase;
        inicio_ = ultimaAtividade_ = inicioJanela_ = Relogio::now();
        bytesJanela_ = 0;
    }
    void Atividade(std::size_t bytes) {
        if (fase_ == Fase::Resposta) Iniciar(Fase::Fluxo);
        ultimaAtividade_ = Relogio::now();
        bytesJanela_ += static_cast<std::int64_t>(bytes);
    }
    // The text of the limit broken by now, if any.
    std::optional<std::string> Verificar(const std::string& autoridade) {
        const auto agora = Relogio::now();
        if (Ativo(limites_.prazoTotal) && agora - inicioPedido_ >= limites_.prazoTotal)
            return Formatar(txt::TempoEsgotadoTotal, {autoridade, TextoDuracao(limites_.prazoTotal)});
        switch (fase_) {
            case Fase::Conexao:
                if (Ativo(limites_.conexao) && agora - inicio_ >= limites_.conexao) return textoConexao_;
                break;
            case Fase::Resposta:
                if (Ativo(limites_.primeiroByte) && agora - inicio_ >= limites_.primeiroByte)
                    return Formatar(txt::TempoEsgotadoResposta, {autoridade});
                break;
            case Fase::Fluxo:
                if (Ativo(limites_.ociosidade) && agora - ultimaAtividade_ >= limites_.ociosidade)
                    return Formatar(txt::TempoEsgotadoOcioso, {autoridade, TextoDuracao(limites_.ociosidade)});
                if (Ativo(limites_.janelaVazao) && limites_.vazaoMinima > 0 &&
                    agora - inicioJanela_ >= limites_.janelaVazao) {
                    if (bytesJanela_ < limites_.vazaoMinima)
                        return Formatar(txt::TransferenciaLenta, {autoridade, std::to_string(limites_.vazaoMinima),
                                                                  TextoDuracao(limites_.janelaVazao)});
                    inicioJanela_ = agora;
                    bytesJanela_ = 0;
                }
                break;
        }
        return std::nullopt;
    }

private:
    const LimitesHttp& limites_;
    Fase fase_ = Fase::Conexao;
    std::string textoConexao_;
    Relogio::time_point inicioPedido_, inicio_, ultimaAtividade_, inicioJanela_;
    std::int64_t bytesJanela_ = 0;
};

// Why a wait was cut short: the stop flag, or a time limit with its text.
struct Interrupcao {
    bool abortado = false;
    std::string texto;

    [[noreturn]] void Lancar() const {
        if (abortado) throw EAbortado();
        throw ESemResposta(texto);
    }
};

// One asynchronous operation: its completion handler fills this in.
struct Operacao {
    bool concluida = false;
    error_code erro;
    std::size_t bytes = 0;

    void Concluir(const error_code& e, std::size_t n = 0) {
        concluida = true;
        erro = e;
        bytes = n;
    }
};

// A kept-alive connection that the server closed shows up as a failure before any byte of the answer.
struct ConexaoPerdida {};

// A text answer read as far as its reader wants: the rest is left unread.
struct RespostaSuficiente {};

// Where a request goes: its server, through a proxy or not.
struct Rota {
    EnderecoHttp destino;
    std::optional<ProxyHttp> proxy;

    // An http request through a proxy goes to the proxy itself, with the whole address on the request line; an
    // https one goes through a tunnel that the proxy opens to the server.
    bool PeloProxy() const { return proxy && !destino.seguro; }
};

bool MesmaRota(const Rota& a, const Rota& b) {
    const auto mesmo = [](const HostEPorta& x, const HostEPorta& y) { return x.host == y.host && x.porta == y.porta; };
    return a.destino.seguro == b.destino.seguro &&
           mesmo({a.destino.host, a.destino.porta}, {b.destino.host, b.destino.porta}) &&
           a.proxy.has_value() == b.proxy.has_value() && (!a.proxy || mesmo(a.proxy->servidor, b.proxy->servidor));
}

const char* VariavelDoAmbiente(const char* nome) {
    return std::getenv(nome);
}

// An address the client cannot use (the server's or the proxy's) is a request that never reached a server.
template <class Analise>
auto SemServidor(Analise&& analise) {
    try {
        return analise();
    } catch (const std::runtime_error& e) {
        throw ESemResposta(e.what());
    }
}

EnderecoHttp EnderecoDoPedido(const std::string& endereco) {
    return SemServidor([&] { return AnalisarEndereco(endereco); });
}

// The addresses of a host by the system's resolver.
std::vector<std::string> LocalizarNoSistema(const std::string& host) {
    net::io_context contexto;
    tcp::resolver resolvedor(contexto);
    error_code erro;
    const auto resultados = resolvedor.resolve(host, "0", tcp::resolver::numeric_service, erro);
    if (erro) throw std::runtime_error(erro.message());
    std::vector<std::string> enderecos;
    for (const auto& resultado : resultados) enderecos.push_back(resultado.endpoint().address().to_string());
    return enderecos;
}

// A name lookup in progress, shared with the thread that makes it, which may outlive the client.
struct Localizacao {
    std::mutex mutex;
    std::condition_variable concluiu;
    bool concluida = false;
    std::vector<std::string> enderecos;
    std::string erro;
};

// Real servers and proxies also end header lines with a bare LF and leave out the blank before an empty reason
// phrase ("HTTP/1.1 200"): the header block is rewritten in the strict form the parser takes.
std::string CabecalhoEstrito(std::string_view bruto) {
    std::string estrito;
    estrito.reserve(bruto.size() + 16);
    for (bool primeira = true; !bruto.empty(); primeira = false) {
        const auto fim = bruto.find('\n');
        std::string_view linha = bruto.substr(0, fim);
        bruto.remove_prefix(fim == std::string_view::npos ? bruto.size() : fim + 1);
        if (linha.ends_with('\r')) linha.remove_suffix(1);
        estrito += linha;
        if (primeira && std::count(linha.begin(), linha.end(), ' ') == 1) estrito += ' ';
        estrito += "\r\n";
    }
    return estrito;
}

// The size of the header block at the start of `dados` (up to its blank line, ended by CR LF or LF), 0 while
// incomplete; the search resumes at `desde`.
std::size_t FimDoCabecalho(std::string_view dados, std::size_t desde) {
    for (auto lf = dados.find('\n', desde); lf != std::string_view::npos; lf = dados.find('\n', lf + 1)) {
        if (lf + 1 < dados.size() && dados[lf + 1] == '\n') return lf + 2;
        if (lf + 2 < dados.size() && dados[lf + 1] == '\r' && dados[lf + 2] == '\n') return lf + 3;
    }
    return 0;
}

}  // namespace

void LimitesHttp::DefinirPadrao(const LimitesHttp& limites) {
    std::lock_guard trava(mutexPadrao);
    LimitesPadrao() = limites;
}

LimitesHttp LimitesHttp::Padrao() {
    std::lock_guard trava(mutexPadrao);
    return LimitesPadrao();
}

std::string CodificarValorFormulario(std::string_view valor) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // "&" and "+" are escaped too: unescaped they split a value or turn into a blank at the server.
    static constexpr std::string_view kReservados = "*#%<> []&+";
    std::string codificado;
    codificado.reserve(valor.size());
    for (const char c : valor) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x80 || kReservados.find(c) != std::string_view::npos) {
            codificado += '%';
            codificado += kHex[byte >> 4];
            codificado += kHex[byte & 0x0F];
        } else {
            codificado += c;
        }
    }
    return codificado;
}

std::string LimiteMultipart(std::chrono::system_clock::time_point instante) {
    const std::time_t segundos = std::chrono::system_clock::to_time_t(instante);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instante.time_since_epoch()).count() % 1000;
    const std::tm hora = HoraLocal(segundos);
    char texto[64];
    std::snprintf(texto, sizeof texto, "--------%02d%02d%02d%02d%02d%02d%03d", hora.tm_mon + 1, hora.tm_mday,
                  hora.tm_year % 100, hora.tm_hour, hora.tm_min, hora.tm_sec, static_cast<int>(ms));
    return texto;
}

struct ClienteWeb::Impl {
    Impl(const ClienteWeb& dono, LimitesHttp limitesDoCliente)
        : dono(dono), limites(std::move(limitesDoCliente)), vigia(limites) {}
    ~Impl() { Fechar(); }

    void Executar(const Pedido& pedido, const Destino& destino) {
        if (estado && estado->Parado()) throw EAbortado();
        vigia.IniciarPedido();
        rota = Rota{pedido.endereco, SemServidor([&] { return ProxyPara(pedido.endereco, VariavelDoAmbiente); })};
        autoridade = pedido.endereco.Autoridade();
        if (rota.proxy) autoridade = Formatar(txt::ViaProxy, {autoridade, rota.proxy->servidor.Autoridade()});
        try {
            // Every POST starts on a new connection; the GET may take the one the last answer left open.
            const bool reutilizada = !pedido.post && conectadoA && MesmaRota(*conectadoA, rota);
            if (!reutilizada) {
                Fechar();
                Conectar();
            }
            try {
                Trocar(pedido, destino, reutilizada);
            } catch (const ConexaoPerdida&) {
                Fechar();
                Conectar();
                Trocar(pedido, destino, false);
            }
        } catch (...) {
            Fechar();
            throw;
        }
    }

    // A text answer, held in memory up to the size `leitura` allows.
    std::string ExecutarTexto(const Pedido& pedido, const LeituraTexto& leitura) {
        std::string resposta;
        Executar(pedido, [&](std::string_view bloco) {
            if (resposta.size() + bloco.size() <= leitura.maximo) {
                resposta.append(bloco);
                return;
            }
            resposta.append(bloco.substr(0, leitura.maximo - resposta.size()));
            if (leitura.ignorarExcesso) throw RespostaSuficiente{};
            throw std::runtime_error(Formatar(txt::RespostaGrandeDemais, {autoridade, std::to_string(leitura.maximo)}));
        });
        return resposta;
    }

private:
    void Trocar(const Pedido& pedido, const Destino& destino, bool perdaRepetivel) {
        Enviar(Cabecalho(pedido), pedido.corpo, perdaRepetivel);
        Receber(pedido.endereco, destino, perdaRepetivel);
    }

    std::string Cabecalho(const Pedido& pedido) {
        const EnderecoHttp& endereco = pedido.endereco;
        const std::string alvo = rota.PeloProxy() ? "http://" + endereco.CampoHost() + endereco.alvo : endereco.alvo;
        std::string cabecalho = (pedido.post ? "POST " : "GET ") + alvo +
                                (pedido.post ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n") + "Connection: keep-alive\r\n" +
                                "Content-Type: " + pedido.tipoConteudo + "\r\n";
        if (pedido.post) cabecalho += "Content-Length: " + std::to_string(TamanhoCorpo(pedido.corpo)) + "\r\n";
        cabecalho += "Host: " + endereco.CampoHost() + "\r\n" + "Accept: text/html, */*\r\n" +
                     "Accept-Encoding: identity\r\n" + "User-Agent: " + txt::UserAgent + "\r\n";
        if (rota.PeloProxy() && rota.proxy->credenciais)
            cabecalho += "Proxy-Authorization: " + rota.proxy->Autorizacao() + "\r\n";
        const std::string cookies = jarra.Cabecalho(endereco, Agora());
        if (!cookies.empty()) cabecalho += "Cookie: " + cookies + "\r\n";
        return cabecalho + "\r\n";
    }

    static ArmazemCookies::Instante Agora() {
        return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    }

    // --- connection

    // To the server, or to the proxy (and through its tunnel, for https); then TLS with the server.
    void Conectar() {
        const EnderecoHttp& endereco = rota.destino;
        // Loading the CA store takes a while and is no part of reaching the server: it is done before the clock
        // of the connect starts.
        if (endereco.seguro) ContextoTls();
        vigia.Iniciar(Vigia::Fase::Conexao);
        const bool viaProxy = rota.proxy.has_value();
        const HostEPorta servidor = viaProxy ? rota.proxy->servidor : HostEPorta{endereco.host, endereco.porta};
        const std::string alvo = viaProxy ? servidor.Autoridade() : autoridade;
        vigia.ConectandoA(Formatar(viaProxy ? txt::TempoEsgotadoConexaoProxy : txt::TempoEsgotadoConexao, {alvo}));
        const std::vector<tcp::endpoint> enderecos =
            Localizar(servidor, viaProxy ? txt::FalhaLocalizarProxy : txt::FalhaLocalizarServidor, alvo);

        if (endereco.seguro)
            tls.emplace(ioc, ContextoTls());
        else
            tcpSimples.emplace(ioc);
        Operacao conexao;
        net::async_connect(Socket(), enderecos,
                           [&](const error_code& erro, const tcp::endpoint&) { conexao.Concluir(erro); });
        Aguardar(conexao);
        if (conexao.erro)
            throw ESemResposta(
                Formatar(viaProxy ? txt::FalhaConectarProxy : txt::FalhaConectar, {alvo, conexao.erro.message()}));
        if (endereco.seguro) {
            vigia.ConectandoA(Formatar(txt::TempoEsgotadoConexao, {autoridade}));
            if (viaProxy) AbrirTunel(endereco, *rota.proxy);
            NegociarTls(endereco.host);
        }
        conectadoA = rota;
    }

    // A name lookup cannot be interrupted: on a stop or a time-out it is abandoned to its own thread, which holds
    // all it touches, so that nothing (no request, no destructor) ever waits for it.
    std::vector<tcp::endpoint> Localizar(const HostEPorta& servidor, const std::string& modeloErro,
                                         const std::string& alvo) {
        auto localizacao = std::make_shared<Localizacao>();
        std::thread([localizacao, host = servidor.host, localizar = limites.localizar] {
            std::vector<std::string> enderecos;
            std::string erro;
            try {
                enderecos = localizar ? localizar(host) : LocalizarNoSistema(host);
            } catch (const std::exception& e) {
                erro = e.what();
            }
            std::lock_guard trava(localizacao->mutex);
            localizacao->enderecos = std::move(enderecos);
            localizacao->erro = std::move(erro);
            localizacao->concluida = true;
            localizacao->concluiu.notify_all();
        }).detach();

        std::unique_lock trava(localizacao->mutex);
        while (!localizacao->concluiu.wait_for(trava, kFatia, [&] { return localizacao->concluida; }))
            if (const auto interrupcao = Interrompida()) interrupcao->Lancar();
        std::vector<tcp::endpoint> enderecos;
        for (const std::string& texto : localizacao->enderecos) {
            error_code invalido;
            const auto endereco = net::ip::make_address(texto, invalido);
            if (!invalido) enderecos.emplace_back(endereco, servidor.porta);
        }
        if (enderecos.empty() && localizacao->erro.empty())
            localizacao->erro = error_code(net::error::host_not_found).message();
        if (!localizacao->erro.empty()) throw ESemResposta(Formatar(modeloErro, {alvo, localizacao->erro}));
        return enderecos;
    }

    // Asks the proxy for a tunnel to the server, on the plain connection.
    void AbrirTunel(const EnderecoHttp& endereco, const ProxyHttp& proxy) {
        std::string pedido =
            "CONNECT " + endereco.Autoridade() + " HTTP/1.1\r\nHost: " + endereco.Autoridade() + "\r\n";
        if (proxy.credenciais) pedido += "Proxy-Authorization: " + proxy.Autorizacao() + "\r\n";
        pedido += "\r\n";
        EscreverBloco(pedido.data(), pedido.size(), false, [](std::size_t) {});
        std::optional<ParserResposta> parser;
        beast::flat_buffer buffer;
        const std::string linhaStatus = LerCabecalhoFinal(parser, buffer, false, true);
        if (parser->get().result_int() / 100 != 2)
            throw ESemResposta(
                Formatar(txt::ProxyRecusouTunel, {proxy.servidor.Autoridade(), endereco.Autoridade(), linhaStatus}));
    }

    ssl::context& ContextoTls() {
        if (!contextoTls) {
            ssl::context contexto(ssl::context::tls_client);
            contexto.set_verify_mode(ssl::verify_peer);
            error_code erro;
            if (limites.arquivoCA.empty())
                contexto.set_default_verify_paths(erro);
            else
                contexto.load_verify_file(limites.arquivoCA, erro);
            if (erro) {
                const std::string origem = limites.arquivoCA.empty() ? X509_get_default_cert_file() : limites.arquivoCA;
                throw ESemResposta(Formatar(txt::FalhaCarregarCertificados, {origem, erro.message()}));
            }
            contextoTls.emplace(std::move(contexto));
        }
        return *contextoTls;
    }

    // Server name indication and the check that the certificate names the host (or IP address) asked for.
    void NegociarTls(const std::string& host) {
        SSL* sessao = tls->native_handle();
        X509_VERIFY_PARAM* verificacao = SSL_get0_param(sessao);
        error_code naoEhIp;
        net::ip::make_address(host, naoEhIp);
        if (naoEhIp) {
            SSL_set_tlsext_host_name(sessao, host.c_str());
            X509_VERIFY_PARAM_set_hostflags(verificacao, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            X509_VERIFY_PARAM_set1_host(verificacao, host.c_str(), host.size());
        } else {
            X509_VERIFY_PARAM_set1_ip_asc(verificacao, host.c_str());
        }
        Operacao negociacao;
        tls->async_handshake(ssl::stream_base::client, [&](const error_code& erro) { negociacao.Concluir(erro); });
        Aguardar(negociacao);
        tlsNegociado = !negociacao.erro;
        if (tlsNegociado) return;
        const long resultado = SSL_get_verify_result(sessao);
        if (resultado != X509_V_OK)
            throw ESemResposta(
                Formatar(txt::CertificadoNaoVerificado, {autoridade, X509_verify_cert_error_string(resultado)}));
        throw ESemResposta(Formatar(txt::FalhaConexaoSegura, {autoridade, negociacao.erro.message()}));
    }

    tcp::socket& Socket() { return tls ? tls->next_layer() : *tcpSimples; }

    // Until the TLS handshake, the connection is plain (the tunnel request to a proxy).
    template <class Acao>
    void ComFluxo(Acao&& acao) {
        if (tlsNegociado)
            acao(*tls);
        else
            acao(Socket());
    }

    // Closing the socket also ends whatever operation is pending on it.
    void FecharSocket() {
        error_code ignorado;
        if (tls) tls->next_layer().close(ignorado);
        if (tcpSimples) tcpSimples->close(ignorado);
    }

    void Fechar() {
        FecharSocket();
        tls.reset();
        tlsNegociado = false;
        tcpSimples.reset();
        conectadoA.reset();
    }

    // Runs the I/O until `operacao` completes, checking the stop flag and the time limits at least every
    // kFatia; either of them cancels the operation (closes the socket) and ends the request.
    void Aguardar(Operacao& operacao) {
        if (ioc.stopped()) ioc.restart();
        std::optional<Interrupcao> interrupcao;
        while (!operacao.concluida) {
            ioc.run_one_for(kFatia);
            if (operacao.concluida || interrupcao) continue;
            if ((interrupcao = Interrompida())) FecharSocket();
        }
        if (!interrupcao) {
            if (operacao.bytes > 0) vigia.Atividade(operacao.bytes);
            interrupcao = Interrompida();
        }
        if (interrupcao) {
            FecharSocket();
            interrupcao->Lancar();
        }
    }

    std::optional<Interrupcao> Interrompida() {
        if (estado && estado->Parado()) return Interrupcao{true, {}};
        if (auto texto = vigia.Verificar(autoridade)) return Interrupcao{false, std::move(*texto)};
        return std::nullopt;
    }

    // --- request

    void Enviar(const std::string& cabecalho, const std::vector<Segmento>& corpo, bool perdaRepetivel) {
        vigia.Iniciar(Vigia::Fase::Fluxo);
        const std::uint64_t tamanhoCorpo = TamanhoCorpo(corpo);
        Transferencia transferencia(dono);
        if (tamanhoCorpo > 0) transferencia.Iniciar(tamanhoCorpo);
        try {
            LeitorCorpo leitor(corpo);
            std::vector<char> bloco(std::max(kBlocoEscrita, cabecalho.size()));
            std::copy(cabecalho.begin(), cabecalho.end(), bloco.begin());
            std::size_t usados = cabecalho.size();
            std::size_t cabecalhoPendente = cabecalho.size();
            for (;;) {
                usados += leitor.Ler(bloco.data() + usados, bloco.size() - usados);
                if (usados == 0) break;
                EscreverBloco(bloco.data(), usados, perdaRepetivel, [&](std::size_t enviados) {
                    const std::size_t doCabecalho = std::min(enviados, cabecalhoPendente);
                    cabecalhoPendente -= doCabecalho;
                    if (enviados > doCabecalho) transferencia.Avancar(enviados - doCabecalho);
                });
                usados = 0;
            }
        } catch (...) {
            transferencia.TerminarAposFalha();
            throw;
        }
        if (transferencia.Ativa()) transferencia.Terminar();
        vigia.Iniciar(Vigia::Fase::Resposta);
    }

    template <class AoEnviar>
    void EscreverBloco(const char* dados, std::size_t tamanho, bool perdaRepetivel, AoEnviar&& aoEnviar) {
        while (tamanho > 0) {
            Operacao escrita;
            ComFluxo([&](auto& fluxo) {
                fluxo.async_write_some(net::buffer(dados, tamanho),
                                       [&](const error_code& erro, std::size_t n) { escrita.Concluir(erro, n); });
            });
            Aguardar(escrita);
            if (escrita.erro) {
                if (perdaRepetivel) throw ConexaoPerdida{};
                throw ESemResposta(Formatar(txt::FalhaEnviarRequisicao, {autoridade, escrita.erro.message()}));
            }
            aoEnviar(escrita.bytes);
            dados += escrita.bytes;
            tamanho -= escrita.bytes;
        }
    }

    // --- answer

    // Only a 2xx answer without a Location field is an answer; any other fails with its status line, after
    // its body has been read (and reported) like any other.
    void Receber(const EnderecoHttp& endereco, const Destino& destino, bool perdaRepetivel) {
        std::optional<ParserResposta> parser;
        beast::flat_buffer buffer;
        const std::string linhaStatus = LerCabecalhoFinal(parser, buffer, perdaRepetivel, false);

        const auto& resposta = parser->get();
        const auto [primeiro, ultimo] = resposta.equal_range(http::field::set_cookie);
        for (auto campo = primeiro; campo != ultimo; ++campo) jarra.Guardar(endereco, campo->value(), Agora());
        const bool aceita = resposta.result_int() / 100 == 2 && resposta.find(http::field::location) == resposta.end();
        try {
            LerCorpo(*parser, buffer, aceita ? destino : kDescartar);
        } catch (const RespostaSuficiente&) {
            Fechar();
            return;
        }
        if (!parser->keep_alive() || buffer.size() > 0) Fechar();
        if (!aceita)
            throw ERespostaHttp(rota.PeloProxy()
                                    ? Formatar(txt::ViaProxy, {linhaStatus, rota.proxy->servidor.Autoridade()})
                                    : linhaStatus,
                                resposta.result_int());
    }

    // The header of the final answer into a new parser: interim 1xx answers (100 Continue) are passed over.
    // Returns the status line exactly as received.
    std::string LerCabecalhoFinal(std::optional<ParserResposta>& parser, beast::flat_buffer& buffer,
                                  bool perdaRepetivel, bool semCorpo) {
        for (;;) {
            parser.emplace();
            parser->body_limit(boost::none);
            // The header block reaches the parser whole, already bounded by kLimiteCabecalhoResposta.
            parser->header_limit(std::numeric_limits<std::uint32_t>::max());
            parser->skip(semCorpo);
            const std::string linhaStatus = LerCabecalho(*parser, buffer, perdaRepetivel);
            if (parser->get().result_int() / 100 != 1) return linhaStatus;
            perdaRepetivel = false;
        }
    }

    std::string LerCabecalho(ParserResposta& parser, beast::flat_buffer& buffer, bool perdaRepetivel) {
        const std::size_t tamanho = AguardarCabecalho(buffer, perdaRepetivel);
        const std::string_view bruto(static_cast<const char*>(buffer.data().data()), tamanho);
        std::string_view linhaStatus = bruto.substr(0, bruto.find('\n'));
        if (linhaStatus.ends_with('\r')) linhaStatus.remove_suffix(1);
        const std::string linha(linhaStatus);
        error_code erroParser;
        parser.put(net::buffer(CabecalhoEstrito(bruto)), erroParser);
        buffer.consume(tamanho);
        if (erroParser || !parser.is_header_done())
            throw std::runtime_error(Formatar(
                txt::RespostaInvalida, {autoridade, (erroParser ? erroParser : http::error::need_more).message()}));
        return linha;
    }

    // Reads until `buffer` begins with a whole header block; returns its size.
    std::size_t AguardarCabecalho(beast::flat_buffer& buffer, bool perdaRepetivel) {
        for (std::size_t examinados = 0;;) {
            const std::string_view dados(static_cast<const char*>(buffer.data().data()), buffer.size());
            if (const std::size_t tamanho = FimDoCabecalho(dados, examinados)) return tamanho;
            if (dados.size() > kLimiteCabecalhoResposta)
                throw std::runtime_error(
                    Formatar(txt::RespostaInvalida, {autoridade, error_code(http::error::header_limit).message()}));
            examinados = dados.size() < 2 ? 0 : dados.size() - 2;
            const error_code erro = LerAlgum(buffer);
            if (!erro) continue;
            if (perdaRepetivel && buffer.size() == 0) throw ConexaoPerdida{};
            if (FimDaConexao(erro))
                throw ESemResposta(
                    Formatar(buffer.size() == 0 ? txt::ConexaoEncerradaSemResposta : txt::ConexaoEncerradaAntesDoFim,
                             {autoridade}));
            throw ESemResposta(Formatar(txt::FalhaReceberResposta, {autoridade, erro.message()}));
        }
    }

    // A body with a length is one transfer; a chunked body is one transfer per chunk; a body that runs until
    // the server closes is one transfer of unknown size; an answer without a body has none.
    void LerCorpo(ParserResposta& parser, beast::flat_buffer& buffer, const Destino& destino) {
        Transferencia transferencia(dono);
        LeituraCorpo leitura{transferencia, destino, {}};
        parser.get().body() = &leitura;
        auto inicioChunk = [&](std::uint64_t tamanho, std::string_view, error_code& erro) {
            if (tamanho > 0) leitura.Proteger(erro, [&] { transferencia.Iniciar(tamanho); });
        };
        auto dadosChunk = [&](std::uint64_t resta, std::string_view dados, error_code& erro) {
            const std::size_t usados = leitura.Receber(dados, erro);
            if (!erro && usados == resta) leitura.Proteger(erro, [&] { transferencia.Terminar(); });
            return usados;
        };
        if (parser.chunked()) {
            parser.on_chunk_header(inicioChunk);
            parser.on_chunk_body(dadosChunk);
        } else if (!parser.is_done()) {
            transferencia.Iniciar(parser.content_length().value_or(0));
        }
        try {
            parser.eager(true);
            bool precisaLer = buffer.size() == 0;
            while (!parser.is_done()) {
                if (precisaLer) {
                    error_code erro = LerAlgum(buffer);
                    if (FimDaConexao(erro)) {
                        // Over TLS a close without close_notify may be a cut: it cannot end a body that runs
                        // until the close.
                        if (erro == ssl::error::stream_truncated && !parser.chunked() && !parser.content_length())
                            throw ESemResposta(Formatar(txt::ConexaoEncerradaAntesDoFim, {autoridade}));
                        parser.put_eof(erro);
                        if (erro) throw ESemResposta(Formatar(txt::ConexaoEncerradaAntesDoFim, {autoridade}));
                        break;
                    }
                    if (erro) throw ESemResposta(Formatar(txt::FalhaReceberResposta, {autoridade, erro.message()}));
                }
                error_code erroParser;
                buffer.consume(parser.put(buffer.data(), erroParser));
                leitura.RelancarFalha();
                if (erroParser && erroParser != http::error::need_more)
                    throw std::runtime_error(Formatar(txt::RespostaInvalida, {autoridade, erroParser.message()}));
                precisaLer = erroParser == http::error::need_more || buffer.size() == 0;
            }
        } catch (...) {
            transferencia.TerminarAposFalha();
            throw;
        }
        if (transferencia.Ativa()) transferencia.Terminar();
    }

    error_code LerAlgum(beast::flat_buffer& buffer) {
        Operacao leitura;
        const auto espaco = buffer.prepare(kBlocoLeitura);
        ComFluxo([&](auto& fluxo) {
            fluxo.async_read_some(espaco, [&](const error_code& erro, std::size_t n) { leitura.Concluir(erro, n); });
        });
        Aguardar(leitura);
        buffer.commit(leitura.bytes);
        return leitura.erro;
    }

public:
    const ClienteWeb& dono;
    const LimitesHttp limites;
    std::shared_ptr<const EstadoExecucao> estado;

private:
    Vigia vigia;
    ArmazemCookies jarra;
    Rota rota;               // of the request in progress
    std::string autoridade;  // host:port of the request in progress (and the proxy's), for the error texts
    net::io_context ioc;
    std::optional<ssl::context> contextoTls;
    std::optional<tcp::socket> tcpSimples;
    std::optional<ssl::stream<tcp::socket>> tls;
    bool tlsNegociado = false;
    std::optional<Rota> conectadoA;
};

ClienteWeb::ClienteWeb(LimitesHttp limites) : impl_(std::make_unique<Impl>(*this, std::move(limites))) {}

ClienteWeb::~ClienteWeb() = default;

void ClienteWeb::DefinirEstado(std::shared_ptr<const EstadoExecucao> estado) {
    impl_->estado = std::move(estado);
}

std::string ClienteWeb::PostFormulario(const std::string& endereco, const std::vector<std::string>& entradas,
                                       LeituraTexto leitura) {
    std::string corpo;
    for (const std::string& entrada : entradas) {
        const auto igual = entrada.find('=');
        const std::string_view nome = std::string_view(entrada).substr(0, igual);
        const std::string_view valor = igual == std::string::npos ? "" : std::string_view(entrada).substr(igual + 1);
        corpo += (corpo.empty() ? "" : "&") + std::string(nome) + "=" + CodificarValorFormulario(valor);
    }
    return impl_->ExecutarTexto(
        Pedido{true, EnderecoDoPedido(endereco), kTipoFormulario, {SegmentoTexto(std::move(corpo))}}, leitura);
}

void ClienteWeb::Get(const std::string& endereco, const std::function<void(std::string_view bloco)>& escrever) {
    // The download shares its client with the export request and repeats its content type.
    impl_->Executar(Pedido{false, EnderecoDoPedido(endereco), kTipoFormulario, {}}, escrever);
}

std::string ClienteWeb::PostMultipart(const std::string& endereco, const FormularioMultipart& formulario) {
    EnderecoHttp destino = EnderecoDoPedido(endereco);
    std::error_code erro;
    const std::uint64_t tamanhoArquivo = std::filesystem::file_size(formulario.caminhoArquivo, erro);
    if (erro) throw std::runtime_error(Formatar(txt::FalhaLerArquivo, {formulario.nomeArquivo}));

    const std::string limite = LimiteMultipart(std::chrono::system_clock::now());
    std::string inicio;
    for (const auto& campo : formulario.campos)
        inicio += "--" + limite + "\r\nContent-Disposition: form-data; name=\"" + campo.nome + "\"\r\n\r\n" +
                  campo.valor + "\r\n";
    inicio += "--" + limite + "\r\nContent-Disposition: form-data; name=\"" + formulario.nomeCampoArquivo +
              "\"; filename=\"" + ParametroNomeArquivo(formulario.nomeArquivo) +
              "\"\r\nContent-Type: " + formulario.tipoConteudo + "\r\n\r\n";
    std::vector<Segmento> corpo{
        SegmentoTexto(std::move(inicio)),
        Segmento{{}, formulario.caminhoArquivo, tamanhoArquivo, formulario.nomeArquivo},
        SegmentoTexto("\r\n--" + limite + "--\r\n"),
    };
    return impl_->ExecutarTexto(
        Pedido{true, std::move(destino), "multipart/form-data; boundary=" + limite, std::move(corpo)}, {});
}
