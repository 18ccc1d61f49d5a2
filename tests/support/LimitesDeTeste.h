#pragma once
// Time limits for tests that talk to a server on loopback: short enough that a fault fails the test
// instead of hanging it, long enough for a loaded machine (sanitizer builds on two cores).
#include <chrono>

#include "webservice/ClienteWeb.h"

inline LimitesHttp LimitesDeTeste(std::chrono::milliseconds limite = std::chrono::seconds(10)) {
    LimitesHttp limites;
    limites.conexao = limites.primeiroByte = limites.ociosidade = limite;
    return limites;
}
