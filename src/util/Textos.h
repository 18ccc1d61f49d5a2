#pragma once
// Every message, log line and fixed text of the program, defined once, in Windows-1252.
#include <string>

#include "util/Texto.h"

namespace txt {
// Settings
inline const std::string ArquivoConfiguracao = "ConfigQuorvane.ini";
inline const std::string TokenNaoConfigurado = W("TOKEN NÂO CONFIGURADO");
inline const std::string DataInicialPadrao = "01-01-2000 01:00:00";
inline const std::string Versao = "3.6";
inline const std::string ValorInteiroInvalido = "'%s' is not a valid integer value";
inline const std::string FalhaAoGravar = "Unable to write to %s";
inline const std::string FalhaDescriptografarToken = "Falha ao Descriptografar Token";
inline const std::string TokenInvalido = W("Token inválido");
inline const std::string IdClienteInvalido = W("IdClienteZanth inválido");

// Web service
inline const std::string UserAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0; MAAU)";
inline const std::string ErroBuscarArquivo = "Ocorreu o seguinte erro buscar o arquivo.";
inline const std::string ArquivoProcessado = "Arquivo processado.";
inline const std::string AssuntoEmailFim = W("] - Existem arquivos não importados.");
inline const std::string MensagemEmailInicio = "Existem ";
inline const std::string MensagemEmailMeio = W(" arquivos não importados na pasta: ");

// Import run
inline const std::string AguardeGerarArquivo = "Aguarde... tentando gerar o arquivo no servidor";
inline const std::string BaixandoArquivo = "Baixando arquivo ";
inline const std::string EnviandoArquivo = "Enviando arquivo";
inline const std::string Baixando = "Baixando ";
inline const std::string KbDe = " KB de ";
inline const std::string Kb = " KB";
inline const std::string DownloadConcluido = W("Donwload do arquivo concluído");

// Export run
inline const std::string NenhumArquivoTxt = W("Não achei nenhum arquivo \".txt\" na pasta de \"Arquivos para Envio\".");
inline const std::string IniciandoQuebra = "Iniciando quebra do arquivo ";
inline const std::string EnviandoArquivoAspas = "Enviando arquivo \"";
inline const std::string ParaOServidor = "\" para o servidor!";
inline const std::string FalhaCapturarMac = "FALHA_AO_CAPTURAR_MAC";
inline const std::string FalhaProcessarArquivo =
    "Falha ao processar o arquivo no servidor, tente novamente em seguida! Se persistir o erro entre em contato com o "
    "suporte!\r";
inline const std::string RetornoServidor = "Retorno do Servidor:\r\n";
inline const std::string FalhaEnviarArquivo = "Falha ao enviar arquivo!\r";
inline const std::string Enviando = "Enviando ";
inline const std::string UploadConcluido = W("Upload concluído - Processando arquivo no Servidor");
inline const std::string TermineiProcessar = "Terminei de processar todos os arquivos da Pasta";
inline const std::string FalhaExcluirEnviado = W("Falha ao excluir o arquivo recém enviado ao servidor.");
inline const std::string ProgressoDoEnvio = "Progresso do Envio - ";
inline const std::string ArquivoQuebrado = "Arquivo quebrado: ";

// Main window and scheduler
inline const std::string TituloAplicacao = "Sincronizador Quorvane";
inline const std::string TituloJanela = "Quorvane Sincronizador 3.6 - BUILD:  23/03/2016";
inline const std::string DicaIcone = "Quorvane Sincronizador";
inline const std::string BemVindo = "Bem vindo ao Quorvane Sincronizador";
inline const std::string Minutos = " min";
inline const std::string Pausado = " (Pausado)";
inline const std::string ProximaExecucao = W(" (Próxima execução em ");
inline const std::string Segundos = " segundos)";
inline const std::string AcaoCancelada = W("Ação cancelada");
inline const std::string ErroEnviarEmail = "Erro ao enviar e-mail. ";
}  // namespace txt
