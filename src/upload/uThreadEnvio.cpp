#include "upload/uThreadEnvio.h"

#include <set>

#include "platform/Arquivos.h"
#include "platform/EnderecoMAC.h"
#include "platform/Processo.h"
#include "settings/uConfiguracoes.h"
#include "upload/FilaExportacao.h"
#include "upload/uQuebraArquivo.h"
#include "util/Excecoes.h"
#include "util/Textos.h"
#include "util/uFuncoesUtils.h"
#include "webservice/ClienteWeb.h"
#include "webservice/Requisicoes.h"

ThreadEnvio::ThreadEnvio(IJanelaPrincipal& janela) : TThread(janela) {}

void ThreadEnvio::Execute() {
    try {
        try {
            Synchronize([this] { Janela.PausarTimers(); });
            const std::string comando = TConfiguracoes::GetComandoPreEnvio();
            if (!comando.empty()) ExecutarComandoEAguardar(comando);
            EnviarPasta(TConfiguracoes::GetPastaExportacao(), true);
            ConcluirEnvio();
        } catch (const EProcessamentoException& e) {
            Mensagem = e.what();
            Log(Mensagem);
        }
    } catch (...) {
        // Any other failure ends the run without a log line.
    }
    // A stopped run is closed by the window that stopped it.
    if (!Estado->Parado()) Synchronize([this] { Janela.RetomarTimers(); });
}

void ThreadEnvio::ExecutarComandoEAguardar(const std::string& comando) {
    // A command that cannot be started is passed over in silence; its exit status does not matter.
    ExecutarProcessoEAguardar(TextoParaNativo(comando), [this] { return Estado->Parado(); });
    Estado->VerificarParada();
}

bool ThreadEnvio::EnviarPasta(const std::string& pasta, bool podeQuebrar) {
    // A file that could not leave the folder is passed over for the rest of this call, so the loop ends.
    std::set<std::string> retidos;
    FilaExportacao fila(pasta);
    std::string nome = fila.Proximo(retidos);
    if (nome.empty()) {
        Synchronize([this] { Janela.DefinirStatus(txt::NenhumArquivoTxt); });
        return true;
    }
    bool todosAceitos = true;
    while (!nome.empty()) {
        ArquivoAtual = NativoParaTexto(nome);
        Synchronize([this] { Janela.AtualizarTituloProgresso(ArquivoAtual); });
        bool aceito;
        if (podeQuebrar && TConfiguracoes::GetQuebrarArquivo()) {
            Log(txt::IniciandoQuebra + ArquivoAtual);
            aceito = QuebrarArquivo(TextoParaNativo(TConfiguracoes::GetPastaExportacao()) + "/" + nome);
        } else {
            aceito = EnviarArquivo(pasta, nome);
        }
        todosAceitos = todosAceitos && aceito;
        if (!MoverParaEnviados(pasta, nome, TConfiguracoes::GetPastaExportados(), aceito)) retidos.insert(nome);
        nome = fila.Proximo(retidos);
    }
    return todosAceitos;
}

bool ThreadEnvio::EnviarArquivo(const std::string& pasta, const std::string& nome) {
    try {
        ClienteWeb cliente;
        cliente.DefinirEstado(Estado);
        cliente.OnWorkBegin = [this](int32_t total) { AoIniciarTransferencia(total); };
        cliente.OnWork = [this](int32_t transferidos) { AoTransferir(transferidos); };
        cliente.OnWorkEnd = [this] { AoConcluirTransferencia(); };

        ArquivoAtual = NativoParaTexto(nome);
        Log(txt::EnviandoArquivoAspas + ArquivoAtual + txt::ParaOServidor);

        std::string mac;
        try {
            mac = ObterEnderecoMAC();
        } catch (const std::exception&) {
            mac = txt::FalhaCapturarMac;
        }
        Estado->VerificarParada();
        // The file is read through its native name; the server sees the Windows-1252 form of the path.
        const std::string resposta = DecodificarUTF8(
            RequisitarUpload(cliente, TextoParaNativo(pasta) + "/" + nome, pasta + "/" + ArquivoAtual, mac));
        if (!UploadConfirmado(resposta)) throw EProcessamentoException(txt::FalhaProcessarArquivo + resposta);
        Mensagem = resposta;
        Log(txt::RetornoServidor + Mensagem);
        return true;
    } catch (const EProcessamentoException&) {
        throw;
    } catch (const EAbortado&) {
        throw;
    } catch (const std::exception& e) {
        Mensagem = e.what();
        Log(txt::FalhaEnviarArquivo + Mensagem);
        return false;
    }
}

bool ThreadEnvio::MoverParaEnviados(const std::string& pasta, const std::string& nome, const std::string& pastaEnviados,
                                    bool aceito) {
    try {
        Estado->VerificarParada();
        const std::string origem = TextoParaNativo(pasta) + "/" + nome;
        const std::string destino = TextoParaNativo(pastaEnviados) + "/bkp_" + DataHoraParaNomeArquivo() + "_" + nome;
        if (MoverSemSobrescrever(origem, destino)) return true;
        if (!aceito) {
            // Its content may not have reached the server: it stays for the next run.
            Log(txt::FalhaMoverArquivo + NativoParaTexto(nome) + txt::ParaPastaEnviados);
            return false;
        }
        Estado->VerificarParada();
        if (ExcluirArquivo(origem)) return true;
    } catch (const EAbortado&) {
        throw;
    } catch (const std::exception&) {
    }
    Log(txt::FalhaExcluirEnviado);
    return false;
}

bool ThreadEnvio::QuebrarArquivo(const std::string& caminhoNativo) {
    const int32_t limite = TConfiguracoes::GetQtdeRegistrosArquivo();
    const std::string pastaTemporaria = TConfiguracoes::GetPastaExportacao() + "/temp/";
    TQuebraArquivo quebra(
        limite, TextoParaNativo(pastaTemporaria),
        [this](const std::string& nomeParte) {
            ArquivoAtual = nomeParte;
            Log(txt::ArquivoQuebrado + ArquivoAtual);
        },
        *Estado);
    quebra.Quebrar(caminhoNativo);
    return EnviarPasta(pastaTemporaria, false);
}

void ThreadEnvio::AoIniciarTransferencia(int32_t total) {
    BytesTotal = total;
    Synchronize([this] {
        Janela.DefinirProgressoVisivel(true);
        Janela.DefinirProgressoMaximo(BytesTotal);
        Janela.DefinirProgressoPosicao(0);
        Janela.DefinirStatus(txt::EnviandoArquivo);
    });
}

void ThreadEnvio::AoTransferir(int32_t transferidos) {
    BytesTransferidos = transferidos;
    Synchronize([this] {
        Janela.DefinirProgressoPosicao(BytesTransferidos);
        Janela.DefinirStatus(txt::Enviando + FormatarKB(BytesTransferidos) + txt::KbDe +
                             FormatarKB(Janela.ProgressoMaximo()) + txt::Kb);
    });
}

void ThreadEnvio::AoConcluirTransferencia() {
    Synchronize([this] {
        Janela.DefinirProgressoVisivel(false);
        Janela.DefinirStatus(txt::UploadConcluido);
    });
}

void ThreadEnvio::ConcluirEnvio() {
    Synchronize([this] {
        Janela.DefinirStatus(txt::TermineiProcessar);
        Janela.DefinirTituloProgresso("");
    });
}

void ThreadEnvio::Log(const std::string& texto) {
    Synchronize([this, &texto] { Janela.AdicionarLog(texto); });
}
