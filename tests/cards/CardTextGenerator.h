/*
 * Builds a list of card texts one by one, each a copy of an earlier text, an edited earlier text
 * or a fresh sentence. One random engine, seeded by the caller, feeds the draws, so the same
 * arguments and the same standard library give the same list. Adding, dropping or reordering a
 * draw changes the texts that follow.
 */
#pragma once

// Card-like texts for tests and benchmarks: Portuguese sentences of 30-120
// characters from a small vocabulary, with a share of near copies (a few
// edits of an earlier text) and exact copies so the duplicate check has
// something to find.

#include <QString>
#include <QStringList>

#include <random>

namespace cardgen {

inline QStringList generate(int count, unsigned seed, double nearShare = 0.05, double copyShare = 0.01)
{
    static const char *const openers[] = {"Eu nunca", "Quem é mais provável de", "Eu já", "Quem mais"};
    static const char *const words[] = {
        "dancei",     "na",          "chuva",  "com",      "meus",   "amigos",  "durante",  "uma",     "festa",
        "de",         "aniversário", "viajei", "sozinho",  "para",   "outro",   "país",     "sem",     "avisar",
        "ninguém",    "esqueci",     "o",      "nome",     "do",     "meu",     "chefe",    "numa",    "reunião",
        "importante", "comi",        "pizza",  "fria",     "no",     "café",    "da",       "manhã",   "cantei",
        "karaokê",    "bêbado",      "mandei", "mensagem", "errada", "ex",      "namorado", "perdi",   "celular",
        "praia",      "dormi",       "cinema", "menti",    "idade",  "fingi",   "estar",    "doente",  "faltar",
        "trabalho",   "chorei",      "vendo",  "novela",   "caí",    "escada",  "frente",   "crush",   "ônibus",
        "metrô",      "quebrei",     "copo",   "casa",     "sogra",  "ri",      "hora",     "velório", "gastei",
        "salário",    "inteiro",     "roupas", "tomei",    "banho",  "piscina", "roupa",    "xinguei", "juiz",
        "futebol"};
    constexpr int wordCount = sizeof(words) / sizeof(words[0]);
    std::mt19937 rng(seed);
    // The upper bound is the last index of openers written by hand, so it must change with that
    // array; pickWord follows its own array through wordCount.
    std::uniform_int_distribution<int> pickOpener(0, 3);
    std::uniform_int_distribution<int> pickWord(0, wordCount - 1);
    std::uniform_int_distribution<int> pickLength(30, 120);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzãáéêíóôúçAEIOU ,.?");

    QStringList out;
    out.reserve(count);
    for (int n = 0; n < count; ++n) {
        // One draw picks the kind: with the default shares, r below 0.01 gives a copy, from there
        // to below 0.06 a near copy, and the rest a fresh sentence. The first text is fresh, as
        // there is nothing to copy yet.
        const double r = unit(rng);
        if (!out.isEmpty() && r < copyShare) {
            out.append(out[std::uniform_int_distribution<int>(0, static_cast<int>(out.size()) - 1)(rng)]);
            continue;
        }
        if (!out.isEmpty() && r < copyShare + nearShare) {
            QString t = out[std::uniform_int_distribution<int>(0, static_cast<int>(out.size()) - 1)(rng)];
            const int edits = std::uniform_int_distribution<int>(1, 6)(rng);
            // Removals can empty the text, and the position draw would then get the invalid range
            // 0 to -1. An edit may change nothing, such as a case flip on a space, so the final
            // distance can be less than edits.
            for (int e = 0; e < edits && !t.isEmpty(); ++e) {
                const int pos = std::uniform_int_distribution<int>(0, static_cast<int>(t.size()) - 1)(rng);
                const QChar c =
                    alphabet[std::uniform_int_distribution<int>(0, static_cast<int>(alphabet.size()) - 1)(rng)];
                switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
                case 0:
                    t[pos] = c;
                    break;
                case 1:
                    t.insert(pos, c);
                    break;
                case 2:
                    t.remove(pos, 1);
                    break;
                default:
                    t[pos] = t[pos].isUpper() ? t[pos].toLower() : t[pos].toUpper();
                    break;
                }
            }
            out.append(t);
            continue;
        }
        // Words are added until target is reached, and the cut may then fall inside a word. At
        // target 30, a cut just after a space leaves 29 characters and the closing mark makes 30
        // again; target 120 can give 121.
        const int target = pickLength(rng);
        QString t = QString::fromUtf8(openers[pickOpener(rng)]);
        while (t.size() < target) t += QLatin1Char(' ') + QString::fromUtf8(words[pickWord(rng)]);
        t.truncate(target);
        t = t.trimmed();
        t += t.startsWith(QStringLiteral("Quem")) ? QLatin1Char('?') : QLatin1Char('.');
        out.append(t);
    }
    return out;
}

} // namespace cardgen
