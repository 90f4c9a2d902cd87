// Placeholder: replaced by the real grammar encoder.
#include <cstdio>
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    FILE* f = std::fopen(argv[2], "w");
    if (!f) return 1;
    std::fprintf(f, "#include \"cli/CommandGrammar.h\"\nconst uint8_t CommandGrammar[] = {0};\nconst size_t CommandGrammarSize = 1;\n");
    std::fclose(f);
    return 0;
}
