// The game's own random numbers: the sequence of the Windows C library's
// rand(), so that every machine of a net game and every test agrees whatever
// C library the program runs on.
//     seed' = seed x 214013 + 2531011 (mod 2^32), result = (seed' >> 16) & 0x7FFF
#ifndef KS_GAME_FRAME_GAMERAND_H
#define KS_GAME_FRAME_GAMERAND_H

#include <cstdint>

class CRandLcg {
public:
    explicit CRandLcg(uint32_t seed = 1) : seed_(seed) {}
    void Seed(uint32_t seed) { seed_ = seed; }
    // 0 .. 32767.
    int32_t Next()
    {
        seed_ = seed_ * 214013u + 2531011u;
        return static_cast<int32_t>((seed_ >> 16) & 0x7FFF);
    }
    uint32_t State() const { return seed_; }

private:
    uint32_t seed_;
};

// The generator gameSrand, gameRand and gameRandom use: the game's one shared
// generator, unless a test installs its own, so that several matches run side
// by side in one process each draw from their own sequence. Null puts the
// shared one back. The game itself never installs one.
CRandLcg& gameRandContext();
void gameRandInstall(CRandLcg* context);

// The game's one shared generator (seeded at start-up and by the net start
// barrier), in place of srand and rand.
void gameSrand(uint32_t seed);
int32_t gameRand();
// min(a, b) + floor(gameRand() x (max - min + 1) / 32768), in [min, max].
int32_t gameRandom(int32_t a, int32_t b);

#endif
