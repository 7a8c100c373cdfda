#pragma once

#include "FuzzInput.h"

#include "services/JsonHttpClient.h"

// An HTTP answer made of the fuzzer's bytes for the harnesses of the web clients' replies: the first
// byte chooses the status, the rest is the body, decoded as JsonHttpClient decodes every answer.
// A harness built with nuvra_fuzzer's ANSWER gets its entry from FuzzAnswer.cpp and defines only
// checkAnswer.
namespace nuvra::fuzz {

// size is at least 1.
inline JsonHttpClient::Answer answer(const uint8_t* data, size_t size) {
    return JsonHttpClient::Answer::decode(status(data[0]), bytes(data + 1, size - 1).toByteArray());
}

// The properties that must hold of one answer; defined by each ANSWER harness.
void checkAnswer(const JsonHttpClient::Answer& answer);

} // namespace nuvra::fuzz
