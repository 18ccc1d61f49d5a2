// The export queue between two picks: whatever happened to the folder in between, the second pick is the
// oldest "*.txt" entry present at that moment, exactly as a full listing (GetArquivoMaisAntigo) chooses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/uConfiguracoes.h"
#include "support/PastaTemporaria.h"
#include "upload/FilaExportacao.h"

namespace fs = std::filesystem;

namespace {

// Both times are set to whole seconds, so the ties and the 10-second gaps used below are exact.
constexpr std::time_t t0 = 1600000000;  // even, and local offsets are whole minutes

// Owns a temporary root whose "erp/exportar" folder is the export folder; archived files go to
// "enviados" beside "erp", and Fora names paths at the root, outside the export folder.
class Exportacao {
public:
    std::string Pasta() const { return raiz.Arquivo("erp/exportar"); }
    std::string Caminho(const std::string& nome) const { return Pasta() + "/" + nome; }

    // Writes a one-byte file and then sets its times; a relative name such as "../../c.tmp" climbs
    // out of the export folder to the root.
    void Arquivo(const std::string& nome, std::time_t hora) const {
        raiz.Escrever("erp/exportar/" + nome, "x");
        DefinirHora(nome, hora);
    }
    void Subpasta(const std::string& nome, std::time_t hora) const {
        fs::create_directories(Caminho(nome));
        DefinirHora(nome, hora);
    }
    void DefinirHora(const std::string& nome, std::time_t hora) const {
        // Access and modification times are both set to hora with zero nanoseconds, and
        // AT_SYMLINK_NOFOLLOW stamps the entry itself; a failing ASSERT here only leaves this
        // helper, not the test.
        const timespec tempos[2] = {{hora, 0}, {hora, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, Caminho(nome).c_str(), tempos, AT_SYMLINK_NOFOLLOW), 0) << nome;
    }
    // As the export run does after sending a file: it leaves for a folder outside the export folder.
    void Arquivar(const std::string& nome) const {
        fs::create_directories(raiz.Arquivo("enviados"));
        // A rename, so the entry leaves the export folder in one step, as a change the queue must
        // notice.
        fs::rename(Caminho(nome), raiz.Arquivo("enviados/" + nome));
    }
    std::string Fora(const std::string& nome) const { return raiz.Arquivo(nome); }

private:
    PastaTemporaria raiz;
};

struct Entrada {
    std::string nome;
    std::time_t hora;
    bool pasta = false;
};

struct Caso {
    std::string descricao;
    std::vector<Entrada> antes;
    std::string primeiro;
    std::function<void(const Exportacao&)> entreAsEscolhas;  // after the first file was archived
    std::string segundo;
    // Every case but the overflow one keeps the watcher's default limit; that case sets 1, so its
    // two changes exceed it.
    std::size_t limiteDeMudancas = VigiaPasta::kLimitePadrao;
};

void PrintTo(const Caso& caso, std::ostream* saida) {
    *saida << caso.descricao;
}

class FilaExportacaoEntreEscolhas : public testing::TestWithParam<Caso> {};

// The queue is built only after the first entries exist, and its second pick must match a fresh
// full listing of the folder.
TEST_P(FilaExportacaoEntreEscolhas, SecondPickIsTheOldestEntryPresentThen) {
    const Caso& caso = GetParam();
    Exportacao e;
    fs::create_directories(e.Pasta());
    for (const Entrada& entrada : caso.antes) {
        // Folder entries get their time after creation; in FolderTimeFollowsItsContent a file
        // later written inside "d.txt" moves that folder's time to now, so "f.txt" at t0+20
        // becomes the oldest left.
        entrada.pasta ? e.Subpasta(entrada.nome, entrada.hora) : e.Arquivo(entrada.nome, entrada.hora);
    }
    FilaExportacao fila(e.Pasta(), caso.limiteDeMudancas);
    // ASSERT, because archiving a wrong or empty name would make the rest of the case meaningless.
    ASSERT_EQ(fila.Proximo({}), caso.primeiro);
    e.Arquivar(caso.primeiro);
    caso.entreAsEscolhas(e);
    EXPECT_EQ(fila.Proximo({}), caso.segundo);
    EXPECT_EQ(TConfiguracoes::GetArquivoMaisAntigo(e.Pasta()), caso.segundo);
}

// "a.txt" is the oldest of the three, so it is always the first pick; when "b.txt" is touched to
// t0+100, "c.txt" at t0+20 wins instead.
const std::vector<Entrada> TresArquivos = {{"a.txt", t0}, {"b.txt", t0 + 10}, {"c.txt", t0 + 20}};

// In TiesGoInNaturalNumberOrder "9999.txt" at t0+1 is expected before "10000.txt" at t0, so those
// two count as a tie, and natural order puts 9999 ahead of 10000.
INSTANTIATE_TEST_SUITE_P(
    Casos, FilaExportacaoEntreEscolhas,
    testing::Values(Caso{"FileAddedOlderThanEveryQueuedOne", TresArquivos, "a.txt",
                         [](const Exportacao& e) {
                             e.Arquivo("velho.csv", t0 - 200);  // not a ".txt": never taken
                             // An upper-case ".TXT" still counts, and at t0-100 it is older than
                             // "b.txt" and "c.txt".
                             e.Arquivo("novo.TXT", t0 - 100);
                         },
                         "novo.TXT"},
                    Caso{"FileTouchedDuringTheRunMovesBack", TresArquivos, "a.txt",
                         [](const Exportacao& e) { e.DefinirHora("b.txt", t0 + 100); }, "c.txt"},
                    Caso{"FileReplacedByAnOlderOne", TresArquivos, "a.txt",
                         [](const Exportacao& e) {
                             e.Arquivo("../../c.tmp", t0 - 100);
                             // "c.txt" keeps its name but now carries t0-100, so it beats "b.txt"
                             // at t0+10.
                             fs::rename(e.Fora("c.tmp"), e.Caminho("c.txt"));
                         },
                         "c.txt"},
                    Caso{"FileRemovedBySomeoneElse", TresArquivos, "a.txt",
                         [](const Exportacao& e) { fs::remove(e.Caminho("b.txt")); }, "c.txt"},
                    Caso{"FolderNamedTxtIsTakenLikeAFile", TresArquivos, "a.txt",
                         [](const Exportacao& e) { e.Subpasta("pasta.txt", t0 - 100); }, "pasta.txt"},
                    Caso{"FolderTimeFollowsItsContent",
                         {{"a.txt", t0}, {"d.txt", t0 + 10, true}, {"f.txt", t0 + 20}},
                         "a.txt",
                         [](const Exportacao& e) { e.Arquivo("d.txt/dentro", std::time(nullptr)); },
                         "f.txt"},
                    Caso{"NotificationOverflowListsTheFolderAgain", TresArquivos, "a.txt",
                         [](const Exportacao& e) {
                             e.Arquivo("d.txt", t0 + 30);
                             // Two changes against a limit of 1 force the queue to list the folder
                             // again; "e.txt" at t0-100 is then the oldest.
                             e.Arquivo("e.txt", t0 - 100);
                         },
                         "e.txt", 1},
                    Caso{"FolderReplacedAtItsPathByRenamingTheOneAbove", TresArquivos, "a.txt",
                         [](const Exportacao& e) {
                             // The old export folder moves away with its parent; the new one at
                             // the same path holds only "x.txt".
                             fs::rename(e.Fora("erp"), e.Fora("antigo"));
                             fs::create_directories(e.Pasta());
                             e.Arquivo("x.txt", t0 + 50);
                         },
                         "x.txt"},
                    Caso{"TiesGoInNaturalNumberOrder",
                         {{"10000.txt", t0}, {"9999.txt", t0 + 1}, {"9998.txt", t0}, {"a.txt", t0 + 2}},
                         "9998.txt",
                         [](const Exportacao&) {},
                         "9999.txt"}),
    [](const testing::TestParamInfo<Caso>& info) { return info.param.descricao; });

}  // namespace
