#pragma once
// The cookie jar of one web client: keeps what answers set and gives each request the cookies that belong to
// it (domain, path, expiry and secure rules). Nothing is shared between clients.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webservice/EnderecoHttp.h"

class ArmazemCookies {
public:
    using Instante = std::chrono::sys_seconds;

    // Takes one Set-Cookie field of an answer to `origem`; a cookie for a domain the host does not belong to
    // is ignored, and an expiry in the past removes the cookie.
    void Guardar(const EnderecoHttp& origem, std::string_view setCookie, Instante agora);
    // The Cookie field value for a request to `destino` ("a=1; b=2"), empty when no cookie applies.
    std::string Cabecalho(const EnderecoHttp& destino, Instante agora);

private:
    struct Cookie {
        std::string nome, valor, dominio, caminho;
        bool somenteHost = true;
        bool seguro = false;
        std::optional<Instante> expira;
        std::uint64_t ordem = 0;
    };
    std::vector<Cookie> cookies_;
    std::uint64_t proximaOrdem_ = 0;
};

// The moment of a cookie date ("Sun, 06 Nov 1994 08:49:37 GMT" and the other forms servers write), if any.
std::optional<std::chrono::sys_seconds> LerDataCookie(std::string_view texto);
