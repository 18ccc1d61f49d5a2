#include "ServidorQuorvane.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t NumScripts = 5;
constexpr std::size_t TamanhoBloco = 64 * 1024;
// Forms and value parts are small; anything larger is a fault of the client, not data to keep.
constexpr std::size_t LimiteTexto = 1024 * 1024;
const char* const TipoTexto = "text/html; charset=UTF-8";
const char* const TipoArquivo = "text/plain";

std::size_t Indice(Script script) {
    return static_cast<std::size_t>(script);
}

bool EhSucesso(int status) {
    return status >= 200 && status < 300;
}

bool IgualSemCaixa(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

int ValorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// As PHP decodes a form: "+" is a blank, "%XX" a byte, anything else (a stray "%") stays as it is.
std::string DecodificarFormulario(std::string_view texto) {
    std::string resultado;
    resultado.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '+') {
            resultado += ' ';
        } else if (texto[i] == '%' && i + 2 < texto.size() && ValorHex(texto[i + 1]) >= 0 &&
                   ValorHex(texto[i + 2]) >= 0) {
            resultado += static_cast<char>(ValorHex(texto[i + 1]) * 16 + ValorHex(texto[i + 2]));
            i += 2;
        } else {
            resultado += texto[i];
        }
    }
    return resultado;
}

std::vector<std::pair<std::string, std::string>> LerCampos(std::string_view corpo) {
    std::vector<std::pair<std::string, std::string>> campos;
    while (!corpo.empty()) {
        const auto fim = corpo.find('&');
        const auto entrada = corpo.substr(0, fim);
        const auto igual = entrada.find('=');
        if (!entrada.empty()) {
            campos.emplace_back(
                DecodificarFormulario(entrada.substr(0, igual)),
                igual == std::string_view::npos ? "" : DecodificarFormulario(entrada.substr(igual + 1)));
        }
        corpo = fim == std::string_view::npos ? std::string_view{} : corpo.substr(fim + 1);
    }
    return campos;
}

std::string CodificarSegmento(std::string_view nome) {
    static const char* const hex = "0123456789ABCDEF";
    std::string resultado;
    for (const unsigned char c : nome) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            resultado += static_cast<char>(c);
        } else {
            resultado += '%';
            resultado += hex[c >> 4];
            resultado += hex[c & 15];
        }
    }
    return resultado;
}

std::string EscaparRegex(std::string_view texto) {
    std::string resultado;
    for (const char c : texto) {
        if (std::strchr(".^$|()[]{}*+?\\", c) != nullptr) resultado += '\\';
        resultado += c;
    }
    return resultado;
}

std::string DataHoraAtual() {
    const std::time_t agora = std::time(nullptr);
    std::tm local{};
    localtime_r(&agora, &local);
    char texto[32];
    std::strftime(texto, sizeof texto, "%d-%m-%Y %H:%M:%S", &local);
    return texto;
}

// The last component of a client's path, whichever separator it used, made safe as a file name here.
std::string NomeSeguro(std::string_view enviado) {
    const auto barra = enviado.find_last_of("/\\");
    std::string nome(barra == std::string_view::npos ? enviado : enviado.substr(barra + 1));
    std::erase(nome, '\0');
    if (nome.empty() || nome == "." || nome == "..") return "arquivo";
    return nome;
}

struct FecharArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FecharArquivo>;

// Creates a new file named after `nome` in `pasta`, adding "_<n>" before the extension while the name is
// taken; creation is exclusive, so concurrent requests never share a file.
std::pair<fs::path, Arquivo> CriarArquivoLivre(const fs::path& pasta, const std::string& nome) {
    const fs::path original(nome);
    for (int n = 1; n < 100000; ++n) {
        const fs::path caminho =
            pasta /
            (n == 1 ? original
                    : fs::path(original.stem().string() + "_" + std::to_string(n) + original.extension().string()));
        const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            Arquivo arquivo(::fdopen(fd, "wb"));
            if (arquivo) return {caminho, std::move(arquivo)};
            ::close(fd);
            break;
        }
        if (errno != EEXIST) break;
    }
    throw std::runtime_error("cannot create " + (pasta / nome).string() + ": " + std::strerror(errno));
}

void AnexarLinha(const fs::path& diario, const std::string& linha) {
    const Arquivo arquivo(std::fopen(diario.c_str(), "ab"));
    if (!arquivo) throw std::runtime_error("cannot open " + diario.string());
    std::fwrite(linha.data(), 1, linha.size(), arquivo.get());
    std::fputc('\n', arquivo.get());
}

// An answer body: a text in memory or a file read block by block.
class Corpo {
public:
    explicit Corpo(std::string texto) : texto_(std::move(texto)), tamanho_(texto_.size()) {}
    Corpo(int fd, std::size_t tamanho) : fd_(fd), tamanho_(tamanho) {}
    ~Corpo() {
        if (fd_ >= 0) ::close(fd_);
    }
    Corpo(const Corpo&) = delete;
    Corpo& operator=(const Corpo&) = delete;

    static std::shared_ptr<Corpo> DeArquivo(const fs::path& caminho) {
        std::error_code erro;
        if (!fs::is_regular_file(caminho, erro)) return nullptr;
        const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        return std::make_shared<Corpo>(fd, static_cast<std::size_t>(fs::file_size(caminho)));
    }

    std::size_t Tamanho() const { return tamanho_; }

    // Copies up to n bytes from offset; 0 at the end or on a read error.
    std::size_t Ler(std::size_t offset, char* destino, std::size_t n) const {
        if (fd_ < 0) {
            n = std::min(n, texto_.size() - std::min(offset, texto_.size()));
            std::memcpy(destino, texto_.data() + offset, n);
            return n;
        }
        const auto lidos = ::pread(fd_, destino, n, static_cast<off_t>(offset));
        return lidos > 0 ? static_cast<std::size_t>(lidos) : 0;
    }

private:
    std::string texto_;
    int fd_ = -1;
    std::size_t tamanho_;
};

}  // namespace

std::string FormularioRecebido::Valor(std::string_view nome) const {
    for (const auto& [n, v] : campos)
        if (n == nome) return v;
    return {};
}

std::string RequisicaoRecebida::Cabecalho(std::string_view nome) const {
    for (const auto& [n, v] : cabecalhos)
        if (IgualSemCaixa(n, nome)) return v;
    return {};
}

struct ServidorQuorvane::Impl {
    OpcoesServidor opcoes;
    bool pastaTemporaria = false;
    httplib::Server http;
    std::thread thread;
    std::uint16_t porta = 0;

    mutable std::mutex mutex;
    std::condition_variable acordar;
    bool parando = false;
    std::array<ComportamentoScript, NumScripts> comportamentos{};
    std::array<int, NumScripts> contagem{};
    std::array<std::optional<RequisicaoRecebida>, NumScripts> ultimas{};
    std::vector<ExportacaoFeita> exportacoes;
    std::vector<FormularioRecebido> finalizacoes;
    std::vector<FormularioRecebido> emails;
    std::vector<UploadRecebido> uploads;
    int proximoLog = 1;

    fs::path Pasta(const char* nome) const { return opcoes.dados / nome; }
    std::string EnderecoBase() const { return "http://127.0.0.1:" + std::to_string(porta) + opcoes.base; }

    // Waits, unless the server stops first; true when the whole time passed.
    bool Esperar(std::chrono::milliseconds tempo) {
        std::unique_lock trava(mutex);
        return !acordar.wait_for(trava, tempo, [this] { return parando; });
    }

    ComportamentoScript Receber(Script script, const httplib::Request& req) {
        RequisicaoRecebida recebida{req.method, req.path, req.version, {}};
        for (const auto& [nome, valor] : req.headers) recebida.cabecalhos.emplace_back(nome, valor);
        const std::lock_guard trava(mutex);
        ++contagem[Indice(script)];
        ultimas[Indice(script)] = std::move(recebida);
        return comportamentos[Indice(script)];
    }

    void Responder(httplib::Response& res, const ComportamentoScript& c, int status, std::shared_ptr<Corpo> corpo,
                   const char* tipo) {
        res.status = status;
        if (!c.setCookie.empty()) res.set_header("Set-Cookie", c.setCookie);
        const std::size_t total = corpo->Tamanho();
        const bool cortar = c.cortarApos && *c.cortarApos < total;
        const std::size_t limite = cortar ? *c.cortarApos : total;
        const std::size_t bloco =
            c.bytesPorSegundo ? std::clamp<std::size_t>(c.bytesPorSegundo / 10, 1, TamanhoBloco) : TamanhoBloco;
        const bool lento = c.bytesPorSegundo != 0;
        // Writes the block at offset; false when the body is over (up to the cut) or the connection failed.
        auto enviar = [this, corpo, limite, bloco, lento](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= limite) return false;
            std::string buffer(std::min(bloco, limite - offset), '\0');
            const std::size_t n = corpo->Ler(offset, buffer.data(), buffer.size());
            if (n == 0) return false;
            if (lento && !Esperar(std::chrono::milliseconds(100))) return false;
            return sink.write(buffer.data(), n);
        };
        switch (c.enquadramento) {
            case Enquadramento::ContentLength:
                if (total == 0) {
                    res.set_content("", tipo);
                } else {
                    res.set_content_provider(total, tipo,
                                             [enviar](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                                 return enviar(offset, sink);
                                             });
                }
                break;
            case Enquadramento::Chunked:
                res.set_chunked_content_provider(tipo,
                                                 [enviar, limite, cortar](std::size_t offset, httplib::DataSink& sink) {
                                                     if (offset < limite) return enviar(offset, sink);
                                                     if (cortar) return false;
                                                     sink.done();
                                                     return true;
                                                 });
                break;
            case Enquadramento::FechamentoDaConexao:
                // No length: the body ends when the connection closes, which a provider failing makes it do.
                res.set_header("Connection", "close");
                res.set_content_provider(tipo, enviar);
                break;
        }
    }

    void ResponderTexto(httplib::Response& res, const ComportamentoScript& c, int status, std::string texto) {
        Responder(res, c, status, std::make_shared<Corpo>(std::move(texto)), TipoTexto);
    }

    // nuncaResponder: holds the request until the server stops or the limit passes.
    bool Segurar(const ComportamentoScript& c, httplib::Response& res) {
        if (!c.nuncaResponder) return false;
        Esperar(opcoes.limiteSemResposta);
        res.status = 503;
        res.set_content("", TipoTexto);
        return true;
    }

    // Delay, then a redirect or an error status in place of the script; true when answered.
    bool Desviar(const ComportamentoScript& c, httplib::Response& res) {
        Esperar(c.atraso);
        if (!c.redirecionarPara.empty()) {
            res.set_header("Location", c.redirecionarPara);
            ResponderTexto(res, c, 302, "");
            return true;
        }
        if (!EhSucesso(c.status)) {
            ResponderTexto(res, c, c.status, "Erro " + std::to_string(c.status));
            return true;
        }
        return false;
    }

    // Reads a form body (bounded); nullopt when the client broke off or sent too much.
    static std::optional<std::string> LerCorpo(const httplib::ContentReader& leitor) {
        std::string corpo;
        const bool ok = leitor([&corpo](const char* dados, std::size_t n) {
            if (corpo.size() + n > LimiteTexto) return false;
            corpo.append(dados, n);
            return true;
        });
        if (!ok) return std::nullopt;
        return corpo;
    }

    // The next export file: the first of the queue, or a generated one. Returns its name under downloads/.
    std::string PrepararExportacao() {
        const std::lock_guard trava(mutex);
        std::vector<fs::path> fila;
        for (const auto& entrada : fs::directory_iterator(Pasta("fila")))
            // Names starting with "." are files still being queued.
            if (entrada.is_regular_file() && entrada.path().filename().string()[0] != '.')
                fila.push_back(entrada.path());
        std::sort(fila.begin(), fila.end());
        if (!fila.empty()) {
            auto [destino, reservado] = CriarArquivoLivre(Pasta("downloads"), fila.front().filename().string());
            reservado.reset();
            fs::rename(fila.front(), destino);
            return destino.filename().string();
        }
        const int log = proximoLog++;
        auto [destino, arquivo] = CriarArquivoLivre(Pasta("downloads"), "exportacao_" + std::to_string(log) + ".txt");
        std::string conteudo = "H|" + std::to_string(log) + "|x|" + DataHoraAtual() + "|" +
                               std::to_string(opcoes.registrosGerados) + "\r\n";
        for (int i = 1; i <= opcoes.registrosGerados; ++i) {
            // Windows-1252 text, as the ERP files are.
            conteudo += "D|" + std::to_string(i) + "|PRODUTO " + std::to_string(i) + "|DESCRI\xC7\xC3O|" +
                        std::to_string(i * 10) + ",00\r\n";
        }
        if (std::fwrite(conteudo.data(), 1, conteudo.size(), arquivo.get()) != conteudo.size())
            throw std::runtime_error("cannot write " + destino.string());
        return destino.filename().string();
    }

    void Exportacao(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& leitor) {
        const auto c = Receber(Script::Exportacao, req);
        const auto corpo = LerCorpo(leitor);
        if (!corpo) return ResponderTexto(res, {}, 413, "Erro 413");
        if (Segurar(c, res) || Desviar(c, res)) return;
        ExportacaoFeita feita{{"", *corpo, LerCampos(*corpo)}, "", ""};
        if (c.resposta) {
            feita.resposta = *c.resposta;
        } else {
            feita.nomeArquivo = PrepararExportacao();
            feita.resposta = EnderecoBase() + "downloads/" + CodificarSegmento(feita.nomeArquivo);
        }
        ResponderTexto(res, c, c.status, feita.resposta);
        const std::lock_guard trava(mutex);
        exportacoes.push_back(std::move(feita));
    }

    void Download(const httplib::Request& req, httplib::Response& res) {
        const auto c = Receber(Script::Download, req);
        if (Segurar(c, res) || Desviar(c, res)) return;
        const std::string nome = req.matches[1];
        auto corpo = nome == "." || nome == ".." ? nullptr : Corpo::DeArquivo(Pasta("downloads") / nome);
        if (!corpo) return ResponderTexto(res, c, 404, "Erro 404");
        Responder(res, c, c.status, std::move(corpo), TipoArquivo);
    }

    // Finalization and e-mail: journaled with every field, answered "OK".
    void Registrar(Script script, const char* diario, const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& leitor) {
        const auto c = Receber(script, req);
        const auto corpo = LerCorpo(leitor);
        if (!corpo) return ResponderTexto(res, {}, 413, "Erro 413");
        if (Segurar(c, res) || Desviar(c, res)) return;
        FormularioRecebido formulario{req.matches[1], *corpo, LerCampos(*corpo)};
        {
            const std::lock_guard trava(mutex);
            AnexarLinha(Pasta(diario), DataHoraAtual() + "\t" + formulario.tipo + "\t" + formulario.corpo);
            (script == Script::Finalizacao ? finalizacoes : emails).push_back(std::move(formulario));
        }
        ResponderTexto(res, c, c.status, c.resposta.value_or("OK"));
    }

    // Streams the multipart body: value parts to memory, the "arquivo" part to <dados>/recebidos/ (only when
    // `guardar`). False when the body is not a valid multipart body or the connection broke.
    bool LerUpload(const httplib::Request& req, const httplib::ContentReader& leitor, bool guardar,
                   UploadRecebido& upload, bool& temArquivo) {
        if (!req.is_multipart_form_data()) return leitor([](const char*, std::size_t) { return true; });
        Arquivo arquivo;
        std::string* valor = nullptr;
        std::string ignorado;
        const bool ok = leitor(
            [&](const httplib::MultipartFormData& parte) {
                arquivo.reset();
                valor = parte.name == "token"    ? &upload.token
                        : parte.name == "versao" ? &upload.versao
                        : parte.name == "mac"    ? &upload.mac
                                                 : &ignorado;
                if (parte.name != "arquivo") return true;
                valor = nullptr;
                temArquivo = true;
                upload.nomeEnviado = parte.filename;
                if (guardar)
                    std::tie(upload.caminho, arquivo) =
                        CriarArquivoLivre(Pasta("recebidos"), NomeSeguro(parte.filename));
                return true;
            },
            [&](const char* dados, std::size_t n) {
                if (arquivo) {
                    upload.tamanho += n;
                    return std::fwrite(dados, 1, n, arquivo.get()) == n;
                }
                if (!valor) return true;
                if (valor->size() + n > LimiteTexto) return false;
                valor->append(dados, n);
                return true;
            });
        if (arquivo && std::fclose(arquivo.release()) != 0) return false;
        return ok;
    }

    void Upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& leitor) {
        const auto c = Receber(Script::Upload, req);
        if (Segurar(c, res)) return;
        UploadRecebido upload;
        bool temArquivo = false;
        const bool guardar = c.redirecionarPara.empty() && EhSucesso(c.status);
        if (!LerUpload(req, leitor, guardar, upload, temArquivo)) {
            std::error_code erro;
            if (!upload.caminho.empty()) fs::remove(upload.caminho, erro);
            return ResponderTexto(res, {}, 400, "Erro 400");
        }
        if (Desviar(c, res)) return;
        if (!temArquivo) return ResponderTexto(res, c, c.status, "Erro: nenhum arquivo recebido.");
        upload.recusado = c.resposta.has_value();
        ResponderTexto(res, c, c.status, c.resposta.value_or("Arquivo processado."));
        const std::lock_guard trava(mutex);
        uploads.push_back(std::move(upload));
    }

    void Rotas() {
        using httplib::ContentReader, httplib::Request, httplib::Response;
        const std::string base = EscaparRegex(opcoes.base);
        http.Post(
            base + "zanth/exportacao_dados\\.php",
            [this](const Request& req, Response& res, const ContentReader& leitor) { Exportacao(req, res, leitor); });
        http.Get(base + "downloads/([^/]+)", [this](const Request& req, Response& res) { Download(req, res); });
        http.Post(base + "([^/]*)/finaliza_sincronizacao\\.php",
                  [this](const Request& req, Response& res, const ContentReader& leitor) {
                      Registrar(Script::Finalizacao, "finalizacoes.txt", req, res, leitor);
                  });
        http.Post(base + "zanth/importador/importador\\.php",
                  [this](const Request& req, Response& res, const ContentReader& leitor) { Upload(req, res, leitor); });
        http.Post(base + "([^/]*)/enviar_email_sincronizador\\.php",
                  [this](const Request& req, Response& res, const ContentReader& leitor) {
                      Registrar(Script::Email, "emails.txt", req, res, leitor);
                  });
    }
};

ServidorQuorvane::ServidorQuorvane(OpcoesServidor opcoes) : impl_(std::make_unique<Impl>()) {
    impl_->opcoes = std::move(opcoes);
    if (impl_->opcoes.dados.empty()) {
        std::string modelo = (fs::temp_directory_path() / "servidor_quorvane_XXXXXX").string();
        if (::mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
        impl_->opcoes.dados = modelo;
        impl_->pastaTemporaria = true;
    }
    for (const char* pasta : {"fila", "downloads", "recebidos"}) fs::create_directories(impl_->Pasta(pasta));
}

ServidorQuorvane::~ServidorQuorvane() {
    Parar();
    if (impl_->pastaTemporaria) {
        std::error_code erro;
        fs::remove_all(impl_->opcoes.dados, erro);
    }
}

std::uint16_t ServidorQuorvane::Iniciar() {
    auto& i = *impl_;
    if (i.thread.joinable()) throw std::runtime_error("server already started");
    i.http.set_payload_max_length(std::numeric_limits<std::size_t>::max());
    // Short, so that Parar does not wait long for idle keep-alive connections.
    i.http.set_keep_alive_timeout(2);
    i.Rotas();
    const int porta = i.opcoes.porta != 0 ? (i.http.bind_to_port("127.0.0.1", i.opcoes.porta) ? i.opcoes.porta : -1)
                                          : i.http.bind_to_any_port("127.0.0.1");
    if (porta <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(i.opcoes.porta));
    i.porta = static_cast<std::uint16_t>(porta);
    i.thread = std::thread([&i] { i.http.listen_after_bind(); });
    // Server::stop() does nothing before the listener runs.
    while (!i.http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return i.porta;
}

void ServidorQuorvane::Parar() {
    auto& i = *impl_;
    if (!i.thread.joinable()) return;
    {
        const std::lock_guard trava(i.mutex);
        i.parando = true;
    }
    i.acordar.notify_all();
    i.http.stop();
    i.thread.join();
}

std::uint16_t ServidorQuorvane::Porta() const {
    return impl_->porta;
}

std::string ServidorQuorvane::EnderecoBase() const {
    return impl_->EnderecoBase();
}

const std::filesystem::path& ServidorQuorvane::PastaDados() const {
    return impl_->opcoes.dados;
}

void ServidorQuorvane::DefinirComportamento(Script script, ComportamentoScript comportamento) {
    const std::lock_guard trava(impl_->mutex);
    impl_->comportamentos[Indice(script)] = std::move(comportamento);
}

void ServidorQuorvane::Alterar(Script script, const std::function<void(ComportamentoScript&)>& alteracao) {
    const std::lock_guard trava(impl_->mutex);
    alteracao(impl_->comportamentos[Indice(script)]);
}

ComportamentoScript ServidorQuorvane::Comportamento(Script script) const {
    const std::lock_guard trava(impl_->mutex);
    return impl_->comportamentos[Indice(script)];
}

void ServidorQuorvane::RestaurarComportamentos() {
    const std::lock_guard trava(impl_->mutex);
    impl_->comportamentos.fill({});
}

void ServidorQuorvane::EnfileirarExportacao(const std::string& nome, std::string_view conteudo) {
    const fs::path temporario = impl_->Pasta("fila") / ("." + nome + ".parcial");
    {
        const Arquivo arquivo(std::fopen(temporario.c_str(), "wb"));
        if (!arquivo || std::fwrite(conteudo.data(), 1, conteudo.size(), arquivo.get()) != conteudo.size())
            throw std::runtime_error("cannot write " + temporario.string());
    }
    // Renamed into place, so a concurrent export never takes a half-written file.
    fs::rename(temporario, impl_->Pasta("fila") / nome);
}

std::vector<ExportacaoFeita> ServidorQuorvane::Exportacoes() const {
    const std::lock_guard trava(impl_->mutex);
    return impl_->exportacoes;
}

std::vector<FormularioRecebido> ServidorQuorvane::Finalizacoes() const {
    const std::lock_guard trava(impl_->mutex);
    return impl_->finalizacoes;
}

std::vector<FormularioRecebido> ServidorQuorvane::Emails() const {
    const std::lock_guard trava(impl_->mutex);
    return impl_->emails;
}

std::vector<UploadRecebido> ServidorQuorvane::Uploads() const {
    const std::lock_guard trava(impl_->mutex);
    return impl_->uploads;
}

int ServidorQuorvane::Requisicoes(Script script) const {
    const std::lock_guard trava(impl_->mutex);
    return impl_->contagem[Indice(script)];
}

std::optional<RequisicaoRecebida> ServidorQuorvane::UltimaRequisicao(Script script) const {
    const std::lock_guard trava(impl_->mutex);
    return impl_->ultimas[Indice(script)];
}
