/*
 * Runs the built program on a private Xvfb display and drives its windows with xdotool and Xlib.
 * Filho forks a child with stdout discarded and the parent's environment overridden by given
 * variables; it records the exit code once the child is reaped and kills the child when destroyed.
 * Programa::SetUp skips the test when Xvfb or xdotool is not on PATH. Otherwise it starts Xvfb and
 * waits until it accepts connections, starts the server, creates the three folders, copies the
 * executable and writes its settings file. IniciarPrograma and the window helpers use display_, so
 * they must only run after SetUp.
 */
#include "ProgramaSobXvfb.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Last: Xlib defines macros (None, Bool, Status) that other headers trip over.
#include <X11/Xlib.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

extern char** environ;

// True when some PATH entry holds an executable of that name; empty entries are skipped, and an
// unset PATH gives false.
bool NoPath(const std::string& programa) {
    const char* path = std::getenv("PATH");
    std::stringstream pastas(path ? path : "");
    for (std::string pasta; std::getline(pastas, pasta, ':');)
        if (!pasta.empty() && ::access((pasta + "/" + programa).c_str(), X_OK) == 0) return true;
    return false;
}

Filho::Filho(const std::vector<std::string>& argumentos, const std::vector<std::string>& ambiente,
             bool silenciarErros) {
    // An inherited variable is dropped when any given entry starts with its name and "=", e.g. an
    // inherited DISPLAY=:0 gives way to DISPLAY=:5; the given entries are then appended.
    std::vector<std::string> variaveis;
    for (char** v = environ; *v; ++v) {
        const std::string variavel = *v;
        const std::string nome = variavel.substr(0, variavel.find('='));
        bool substituida = false;
        for (const auto& nova : ambiente) substituida = substituida || nova.starts_with(nome + "=");
        if (!substituida) variaveis.push_back(variavel);
    }
    variaveis.insert(variaveis.end(), ambiente.begin(), ambiente.end());
    // argv and envp point into argumentos and variaveis, which outlive the execve; execve does no
    // PATH search, so argumentos[0] must be a path.
    std::vector<char*> argv, envp;
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& v : variaveis) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    pid_ = ::fork();
    // In the child, 127 is the exit code when a redirection or the exec fails.
    if (pid_ == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) ::_exit(127);
        if (silenciarErros && !std::freopen("/dev/null", "w", stderr)) ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

// Kills a child still running, so no process outlives its Filho.
Filho::~Filho() {
    Matar();
}

// Sends SIGTERM only to a child not yet reaped, then waits up to limite; a child still running
// afterwards is left to the destructor.
void Filho::Encerrar(std::chrono::milliseconds limite) {
    if (pid_ > 0 && !codigo_) ::kill(pid_, SIGTERM);
    Aguardar(limite);
}

void Filho::Matar() {
    if (pid_ <= 0 || codigo_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Recorded as a shell would report it: 128 + 9 = 137.
    codigo_ = 128 + SIGKILL;
}

// Polls with WNOHANG every 20 ms until the child is reaped or the deadline passes, and returns
// nullopt while it still runs. Death by a signal maps to 128 + signal, e.g. SIGTERM gives 143.
std::optional<int> Filho::Aguardar(std::chrono::milliseconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (!codigo_) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            codigo_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > prazo) break;
        std::this_thread::sleep_for(20ms);
    }
    return codigo_;
}

// Sends the WM_DELETE_WINDOW ClientMessage, as a window manager does when asking a window to
// close. janela is the decimal id xdotool prints; if the display cannot be opened, nothing is
// sent.
void PedirFechamento(const std::string& display, const std::string& janela) {
    Display* conexao = XOpenDisplay(display.c_str());
    if (!conexao) return;
    XEvent evento{};
    evento.xclient.type = ClientMessage;
    evento.xclient.window = std::stoul(janela);
    evento.xclient.message_type = XInternAtom(conexao, "WM_PROTOCOLS", False);
    evento.xclient.format = 32;
    evento.xclient.data.l[0] = static_cast<long>(XInternAtom(conexao, "WM_DELETE_WINDOW", False));
    evento.xclient.data.l[1] = CurrentTime;
    XSendEvent(conexao, evento.xclient.window, False, NoEventMask, &evento);
    XCloseDisplay(conexao);
}

// Regular files only, in directory order.
std::vector<std::string> Arquivos(const fs::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& entrada : fs::directory_iterator(pasta))
        if (entrada.is_regular_file()) nomes.push_back(entrada.path().filename().string());
    return nomes;
}

namespace {

std::string XvfbCaminho() {
    for (const char* caminho : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (::access(caminho, X_OK) == 0) return caminho;
    return "Xvfb";
}

}  // namespace

void Programa::SetUp() {
    if (!NoPath("Xvfb") || !NoPath("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
    IniciarXvfb();
    servidor.Iniciar();
    for (const char* nome : {"importacao", "exportacao", "enviados"}) fs::create_directory(pasta.Arquivo(nome));
    // SINCRONIZADOR holds the program's built path.
    fs::copy_file(SINCRONIZADOR, Executavel());
    // Binary mode keeps the CR LF line ends exactly as written.
    std::ofstream ini(pasta.Arquivo("ConfigQuorvane.ini"), std::ios::binary);
    ini << "[CONFIGURACAO]\r\n"
        << "token=MTIzIC0gRW1wcmVzYSBUZXN0ZXx8eA==\r\n"  // "123 - Empresa Teste||x"
        << "PastaImportacao=" << pasta.Arquivo("importacao") << "\r\n"
        << "PastaExportacao=" << pasta.Arquivo("exportacao") << "\r\n"
        << "PastaExportados=" << pasta.Arquivo("enviados") << "\r\n"
        << "TipoErp=erp\r\n"
        << "WebService=" << servidor.EnderecoBase() << "\r\n";
}

// With -displayfd, Xvfb writes the display number it picked, then a newline, to the given
// descriptor. The parent closes its write end, so the read ends at EOF if Xvfb exits without
// writing, and the empty number fails the test.
void Programa::IniciarXvfb() {
    int canal[2];
    ASSERT_EQ(::pipe(canal), 0);
    const std::string descritor = std::to_string(canal[1]);
    // -noreset: by default the server resets when its last client leaves (the readiness probe below, each
    // xdotool call), and a connection that arrives during the reset is refused.
    xvfb_.emplace(std::vector<std::string>{XvfbCaminho(), "-displayfd", descritor, "-noreset", "-screen", "0",
                                           "1280x1024x24", "-nolisten", "tcp"},
                  std::vector<std::string>{}, true);
    ::close(canal[1]);
    std::string numero;
    char c;
    while (::read(canal[0], &c, 1) == 1 && c != '\n') numero += c;
    ::close(canal[0]);
    ASSERT_FALSE(numero.empty()) << "Xvfb did not start";
    display_ = ":" + numero;
    // The display number alone does not mean connections work; each probe opens and closes a
    // connection for up to 10 s.
    ASSERT_TRUE(Aguardar(
        [&] {
            Display* conexao = XOpenDisplay(display_.c_str());
            if (conexao) XCloseDisplay(conexao);
            return conexao != nullptr;
        },
        10s))
        << "Xvfb does not accept connections on " << display_;
}

void Programa::TearDown() {
    if (xvfb_) xvfb_->Encerrar(5s);
}

std::unique_ptr<Filho> Programa::IniciarPrograma() {
    return std::make_unique<Filho>(std::vector<std::string>{Executavel()},
                                   std::vector<std::string>{"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
                                                            // Leaks of the desktop libraries are not ours.
                                                            "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1"});
}

// timeout 10 bounds each call, and errors are dropped. The trailing newline and spaces are
// trimmed, and a failed call gives "".
std::string Programa::Xdotool(const std::string& argumentos) const {
    const std::string comando = "DISPLAY=" + display_ + " timeout 10 xdotool " + argumentos + " 2>/dev/null";
    std::string saida;
    if (FILE* p = ::popen(comando.c_str(), "r")) {
        char bloco[256];
        while (std::fgets(bloco, sizeof bloco, p)) saida += bloco;
        ::pclose(p);
    }
    while (!saida.empty() && (saida.back() == '\n' || saida.back() == ' ')) saida.pop_back();
    return saida;
}

// Keeps only the first id a search prints; it gives "" if none appears within limite.
std::string Programa::JanelaChamada(const std::string& nome, std::chrono::milliseconds limite) const {
    std::string id;
    Aguardar(
        [&] {
            id = Xdotool("search --onlyvisible --name '" + nome + "'");
            id = id.substr(0, id.find('\n'));
            return !id.empty();
        },
        limite);
    return id;
}

// The height is the number after the last 'x' of the geometry output, e.g. "Geometry: 800x550"
// gives 550. y is then shifted by 550 - 527 = 23 before the click.
void Programa::Clicar(const std::string& janela, int x, int y) const {
    const std::string geometria = Xdotool("getwindowgeometry " + janela);
    const auto pos = geometria.rfind('x');
    const int altura = std::stoi(geometria.substr(pos + 1));
    const int menu = altura - 527;
    Xdotool("mousemove --window " + janela + " " + std::to_string(x) + " " + std::to_string(y + menu) + " click 1");
}

// Both sit in the progress group (8, 160), at (494, 30) and (590, 30), 40 high.
void Programa::ClicarEnviar(const std::string& janela) const {
    // x = 8 + 494 + 45 = 547 and y = 160 + 50 = 210, before Clicar shifts y.
    Clicar(janela, 8 + 494 + 45, 160 + 50);
}
void Programa::ClicarBuscar(const std::string& janela) const {
    Clicar(janela, 8 + 590 + 52, 160 + 50);
}
