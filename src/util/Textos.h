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
inline const std::string Base64Invalido = "Invalid base64 character";
inline const std::string SelecionarPasta = "Selecionar Pasta";
inline const std::string MostrarToken = "Mostrar o token";
// A folder whose name the settings file (Windows-1252) cannot hold.
inline const std::string PastaComCaracteresInvalidos =
    W("O nome desta pasta tem caracteres que o arquivo de configurações não consegue guardar. Escolha outra pasta "
      "ou renomeie esta.");

// Utilities
inline const std::string FalhaAssercaoQuebrarTexto = "Assertion failure (uFuncoesUtils, line 128)";

// Web service
inline const std::string UserAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0; MAAU)";
inline const std::string ErroBuscarArquivo = "Ocorreu o seguinte erro buscar o arquivo.";
inline const std::string ArquivoProcessado = "Arquivo processado.";
inline const std::string AssuntoEmailFim = W("] - Existem arquivos não importados.");
inline const std::string MensagemEmailInicio = "Existem ";
inline const std::string MensagemEmailMeio = W(" arquivos não importados na pasta: ");

// Web client failures ("%s": the address, host:port, a system error text or a duration, in that order)
inline const std::string EnderecoInvalido = W("Endereço inválido: %s");
inline const std::string ProtocoloNaoSuportado = W("Protocolo não suportado: %s");
inline const std::string FalhaLocalizarServidor = "Falha ao localizar o servidor %s: %s";
inline const std::string FalhaConectar = "Falha ao conectar a %s: %s";
inline const std::string TempoEsgotadoConexao = "Tempo esgotado ao conectar a %s";
inline const std::string FalhaCarregarCertificados = "Falha ao carregar os certificados de %s: %s";
inline const std::string CertificadoNaoVerificado = W("Não foi possível verificar o certificado de %s: %s");
inline const std::string FalhaConexaoSegura = W("Falha na conexão segura com %s: %s");
inline const std::string FalhaEnviarRequisicao = W("Falha ao enviar a requisição a %s: %s");
inline const std::string FalhaReceberResposta = "Falha ao receber a resposta de %s: %s";
inline const std::string ConexaoEncerradaSemResposta = W("Conexão encerrada por %s sem resposta");
inline const std::string ConexaoEncerradaAntesDoFim = W("Conexão encerrada por %s antes do fim da resposta");
inline const std::string RespostaInvalida = W("Resposta inválida de %s: %s");
inline const std::string TempoEsgotadoResposta = "Tempo esgotado aguardando a resposta de %s";
inline const std::string TempoEsgotadoOcioso = "Tempo esgotado: nenhum dado trocado com %s por %s";
inline const std::string TransferenciaLenta = W("Transferência lenta demais com %s: menos de %s bytes em %s");
inline const std::string FalhaLerArquivo = "Falha ao ler o arquivo %s";
inline const std::string TempoEsgotadoTotal = W("Tempo esgotado: a requisição a %s passou de %s");
inline const std::string RespostaGrandeDemais = "Resposta grande demais de %s: mais de %s bytes";
// The same through a proxy: the proxy's host:port, never its credentials.
inline const std::string ViaProxy = "%s (proxy %s)";
inline const std::string FalhaLocalizarProxy = "Falha ao localizar o proxy %s: %s";
inline const std::string FalhaConectarProxy = "Falha ao conectar ao proxy %s: %s";
inline const std::string TempoEsgotadoConexaoProxy = "Tempo esgotado ao conectar ao proxy %s";
inline const std::string ProxyRecusouTunel = W("O proxy %s recusou a conexão com %s: %s");
inline const std::string ProxyInvalido = W("Endereço de proxy inválido na variável %s");
inline const std::string ProxyNaoSuportado = W("Proxy não suportado na variável %s: %s");

// Import run
inline const std::string AguardeGerarArquivo = "Aguarde... tentando gerar o arquivo no servidor";
inline const std::string BaixandoArquivo = "Baixando arquivo ";
inline const std::string EnviandoArquivo = "Enviando arquivo";
inline const std::string Baixando = "Baixando ";
inline const std::string KbDe = " KB de ";
inline const std::string Kb = " KB";
inline const std::string DownloadConcluido = W("Donwload do arquivo concluído");
inline const std::string CabecalhoIncompleto = "Header line with fewer than four fields";
inline const std::string SecaoSincronizacao = "SINCRONIZACAO";
inline const std::string ChaveDataInicial = "data_inicial";
inline const std::string PastaTemporariaImportacao = "temp";
inline const std::string ArquivoNovo = "Novo.txt";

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
// A file whose upload was not confirmed and that could not be archived: it stays for the next run.
inline const std::string FalhaMoverArquivo = "Falha ao mover o arquivo \"";
inline const std::string ParaPastaEnviados = "\" para a pasta de arquivos enviados.";
// A source that cannot be read for splitting: its name and the system's reason follow.
inline const std::string NaoFoiPossivelLerArquivo = W("Não foi possível ler o arquivo \"");
inline const std::string AspasDoisPontos = "\": ";
inline const std::string PastasEnvioIguais =
    W("A pasta de arquivos enviados deve ser diferente da pasta de arquivos para envio.");
// A pre-send command of a cancelled run still runs: a new run waits for it.
inline const std::string AguardandoComandoAnterior = W("Aguardando o término do comando anterior...");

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
inline const std::string ValorInicial = "-----";
inline const std::string ErroDesconhecido = "Erro desconhecido";
inline const std::string MarcadorOculto = W("•");  // hides all but the last characters of the token
inline const std::string SiteProduto = "https://www.quorvane.com.br/";
inline const std::string JaEmExecucao =
    W("O Sincronizador Quorvane já está em execução com o arquivo de configurações desta pasta.");

// A run that ends on an error no other line reports
inline const std::string PrefixoFalha = "Falha: ";

// Service (no window): the kind of run in front of each line it writes, and how it is started
inline const std::string PrefixoImportacao = W("importação: ");
inline const std::string PrefixoExportacao = W("exportação: ");
inline const std::string ArquivoDeConfiguracoesEmUso = W("arquivo de configurações: ");
inline const std::string UsoServico = W("uso: SincronizadorQuorvaneServico [arquivo de configurações]");

// A new run waits for a cancelled one to let go of its files
inline const std::string AguardandoTerminoAcaoCancelada = W("Aguardando o término da ação cancelada...");
}  // namespace txt
