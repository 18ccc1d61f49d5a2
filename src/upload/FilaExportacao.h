#pragma once
// The "*.txt" entries of one folder in the order the export run takes them (oldest first, IdadeArquivo),
// kept from one pick to the next and brought up to date from the folder's change notices, so that a pick
// costs the same whatever the backlog. Each pick sees the folder as it is at that moment: a file added,
// replaced, touched or removed since the previous pick counts. Where notices are not to be had or some were
// lost, that pick lists the whole folder. One object serves one pass over a folder; nothing outlives it.
#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/VigiaPasta.h"
#include "settings/uConfiguracoes.h"

class FilaExportacao {
public:
    // `pasta` is Windows-1252 settings text, as for TConfiguracoes::GetArquivoMaisAntigo. `limiteDeMudancas`
    // as for VigiaPasta.
    explicit FilaExportacao(const std::string& pasta, std::size_t limiteDeMudancas = VigiaPasta::kLimitePadrao);

    // Native name of the oldest "*.txt" entry now in the folder whose name is not in `ignorar`; empty when
    // there is none. The same choice as GetArquivoMaisAntigo.
    std::string Proximo(const std::set<std::string>& ignorar);

private:
    void AtualizarListagem();
    void ListarTudo();
    void Atualizar(const std::string& nome);
    void Colocar(EntradaPasta entrada);

    std::string pasta_;  // native, with a final "/"
    VigiaPasta vigia_;
    std::set<IdadeArquivo> ordem_;
    std::unordered_map<std::string, std::set<IdadeArquivo>::const_iterator> porNome_;
    // Entries that are folders: their time follows their content, which no notice reports, so they are
    // looked at again at every pick (there are seldom any).
    std::set<std::string> pastas_;
};
