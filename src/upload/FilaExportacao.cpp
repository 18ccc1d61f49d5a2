/*
 * Keeps the folder's sorted listing from one pick to the next. Each pick first applies the
 * watcher's reported changes, or lists the whole folder again when the watcher has none to give,
 * then returns the first name not in `ignorar`. ordem_ holds the entries in IdadeArquivo order,
 * porNome_ points each name at its place there so that a change replaces only that entry, and
 * pastas_ names the folder entries that are refreshed at every pick.
 */
#include "upload/FilaExportacao.h"

#include <utility>
#include <vector>

#include "util/Texto.h"

namespace {

const char* const kMascara = "*.txt";

}  // namespace

FilaExportacao::FilaExportacao(const std::string& pasta, std::size_t limiteDeMudancas)
    : pasta_(TextoParaNativo(pasta) + "/"), vigia_(pasta_, limiteDeMudancas) {}

std::string FilaExportacao::Proximo(const std::set<std::string>& ignorar) {
    AtualizarListagem();
    for (const IdadeArquivo& idade : ordem_) {
        if (!ignorar.contains(idade.nome)) return idade.nome;
    }
    return std::string();
}

void FilaExportacao::AtualizarListagem() {
    const std::optional<std::vector<std::string>> mudancas = vigia_.Mudancas();
    if (!mudancas) {
        // Watching first: a change made while the folder is being listed is then reported at the next pick.
        vigia_.Iniciar();
        ListarTudo();
        return;
    }
    for (const std::string& nome : *mudancas) {
        if (NomeCorrespondeMascara(nome, kMascara)) Atualizar(nome);
    }
    // Copied first, because Atualizar erases from pastas_ and inserts into it.
    for (const std::string& nome : std::vector<std::string>(pastas_.begin(), pastas_.end())) Atualizar(nome);
}

void FilaExportacao::ListarTudo() {
    ordem_.clear();
    porNome_.clear();
    pastas_.clear();
    for (EntradaPasta& entrada : ListarPasta(pasta_, kMascara)) Colocar(std::move(entrada));
}

void FilaExportacao::Atualizar(const std::string& nome) {
    if (const auto antes = porNome_.find(nome); antes != porNome_.end()) {
        ordem_.erase(antes->second);
        porNome_.erase(antes);
        pastas_.erase(nome);
    }
    if (std::optional<EntradaPasta> entrada = ConsultarEntrada(pasta_, nome)) Colocar(std::move(*entrada));
}

void FilaExportacao::Colocar(EntradaPasta entrada) {
    if (entrada.pasta) pastas_.insert(entrada.nome);
    const auto posicao = ordem_.emplace(entrada.nome, entrada.ultimaEscrita).first;
    porNome_.emplace(std::move(entrada.nome), posicao);
}
