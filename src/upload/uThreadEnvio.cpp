#include "upload/uThreadEnvio.h"

#include <optional>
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

namespace {

// Ends the run after its reason has been logged.
struct EEnvioEncerrado {};

// Whether an upload failed without the server having taken the file: it could not be reached, the exchange
// broke off or ran out of time, or a gateway said the server is down. Such a file is still to be sent.
// Any other failure (an error status of the server itself, a file that cannot be read) is the server's or
// the file's answer, and the file is handled like a sent one.
bool ServidorNaoRecebeu(const std::exception& erro) {
    if (dynamic_cast<const ESemResposta*>(&erro)) return true;
    const auto* resposta = dynamic_cast<const ERespostaHttp*>(&erro);
    return resposta && (resposta->Status() == 502 || resposta->Status() == 503 || resposta->Status() == 504);
}

}  // namespace

ThreadEnvio::ThreadEnvio(IJanelaPrincipal& janela) : TThread(janela) {}

void ThreadEnvio::Execute() {
    try {
        try {
            Synchronize([this] { Janela.PausarTimers(); });
            AguardarComandoAnterior();
            const std::string comando = TConfiguracoes::GetComandoPreEnvio();
            if (!comando.empty()) ExecutarComandoEAguardar(comando);
            EnviarPasta(TConfiguracoes::GetPastaExportacao(), true);
            ConcluirEnvio();
        } catch (const EProcessamentoException& e) {
            Mensagem = e.what();
            Log(Mensagem);
        } catch (const EAbortado&) {
        } catch (const EEnvioEncerrado&) {
        } catch (const std::exception& e) {
            RelatarFalha(e.what());
        }
    } catch (...) {
        // A stop during the last lines; nothing more is shown.
    }
    // A stopped run is closed by the window that stopped it.
    if (!Estado->Parado()) Synchronize([this] { Janela.RetomarTimers(); });
}

void ThreadEnvio::AguardarComandoAnterior() {
    // A cancelled run's command may still be writing the files this run is about to send.
    if (!HaProcessoEmExecucao()) return;
    Synchronize([this] { Janela.DefinirStatus(txt::AguardandoComandoAnterior); });
    AguardarProcessosEmExecucao([this] { return Estado->Parado(); });
    Estado->VerificarParada();
}

void ThreadEnvio::ExecutarComandoEAguardar(const std::string& comando) {
    // A command that cannot be started is passed over in silence; its exit status does not matter.
    ExecutarProcessoEAguardar(TextoParaNativo(comando), [this] { return Estado->Parado(); });
    Estado->VerificarParada();
}

bool ThreadEnvio::EnviarPasta(const std::string& pasta, bool podeQuebrar) {
    // Every archive name is again a ".txt" of this folder: the loop would send each file over and over.
    if (MesmoItem(TextoParaNativo(pasta), TextoParaNativo(TConfiguracoes::GetPastaExportados()))) {
        Mensagem = txt::PastasEnvioIguais;
        Log(Mensagem);
        Synchronize([this] { Janela.DefinirStatus(Mensagem); });
        throw EEnvioEncerrado();
    }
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
        const std::optional<bool> aceito = Enviar(pasta, nome, podeQuebrar);
        todosAceitos = todosAceitos && aceito.value_or(false);
        if (!aceito || !MoverParaEnviados(pasta, nome, TConfiguracoes::GetPastaExportados(), *aceito))
            retidos.insert(nome);
        nome = fila.Proximo(retidos);
    }
    return todosAceitos;
}

std::optional<bool> ThreadEnvio::Enviar(const std::string& pasta, const std::string& nome, bool podeQuebrar) {
    ArquivoAtual = NativoParaTexto(nome);
    Synchronize([this] { Janela.AtualizarTituloProgresso(ArquivoAtual); });
    if (!podeQuebrar || !TConfiguracoes::GetQuebrarArquivo()) return EnviarArquivo(pasta, nome);
    Log(txt::IniciandoQuebra + ArquivoAtual);
    try {
        return QuebrarArquivo(TextoParaNativo(TConfiguracoes::GetPastaExportacao()) + "/" + nome);
    } catch (const EOrigemIlegivel& e) {
        Log(txt::NaoFoiPossivelLerArquivo + NativoParaTexto(nome) + txt::AspasDoisPontos + e.what());
        return std::nullopt;
    }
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
        // The file stays for the next run; the files after it would fail the same way.
        if (ServidorNaoRecebeu(e)) throw EEnvioEncerrado();
        return false;
    }
}

bool ThreadEnvio::MoverParaEnviados(const std::string& pasta, const std::string& nome, const std::string& pastaEnviados,
                                    bool aceito) {
    try {
        Estado->VerificarParada();
        const std::string origem = TextoParaNativo(pasta) + "/" + nome;
        const std::string destino = TextoParaNativo(pastaEnviados) + "/bkp_" + DataHoraParaNomeArquivo() + "_" + nome;
        if (MoverSemSobrescrever(origem, destino, [this] { return Estado->Parado(); })) return true;
        Estado->VerificarParada();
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
