#ifndef ZELVAN_NFTWORDS_H
#define ZELVAN_NFTWORDS_H

#include <string_view>
#include <vector>

namespace zelvan {

// The words of nft's language that nft refuses as a table's or a set's name,
// in byte order. nft cannot quote a name, so none of them can be one.
const std::vector<std::string_view>& NftWords();

// Whether `word` is one of NftWords(); nft's words are case-sensitive.
bool IsNftWord(std::string_view word);

// Why nft cannot take `name`, of letters, digits and _, as a table's or a
// set's name ("starts with a digit", "is a word of nft's language"), or null
// when it can. nft reads the one as a number and the other as its word, and
// quotes neither.
const char* NftNameProblem(std::string_view name);

}  // namespace zelvan

#endif  // ZELVAN_NFTWORDS_H
