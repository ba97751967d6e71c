// Runs the fuzz target without libFuzzer, with any compiler: every seed of
// fuzz/seeds.txt, each of its prefixes, and a fixed series of mutations of
// it. The build uses it to check that fuzz/sources.txt still compiles and
// links on its own, and that the seeds read without a crash.
//   object_reader_replay <seeds.txt>

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
void run(const QByteArray& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seeds.txt>\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    QRandomGenerator random(7);
    int inputs = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QByteArray seed = QByteArray::fromHex(line.split(' ').value(1));
        for (qsizetype n = 0; n <= seed.size(); ++n, ++inputs) run(seed.left(n));
        for (int i = 0; i < 500; ++i, ++inputs) {
            QByteArray mutated = seed;
            const int flips = 1 + int(random.bounded(4));
            for (int f = 0; f < flips && !mutated.isEmpty(); ++f)
                mutated[qsizetype(random.bounded(quint32(mutated.size())))] = char(random.bounded(256));
            if (random.bounded(4) == 0) mutated += QByteArray(int(random.bounded(64)), char(random.bounded(256)));
            run(mutated);
        }
    }
    std::printf("%d inputs read\n", inputs);
    return inputs > 0 ? 0 : 1;
}
