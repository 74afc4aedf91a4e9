#include "contract/trig.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Every result is built from a small table of exactly rounded values and short polynomials, in
// the classic way of table-driven elementary functions: the argument is split into a table point
// and a small remainder d, the function's expansion about the point is summed with its leading
// product taken exactly (Dekker's product, no fused multiply-add) and the rounding errors of the
// large terms carried in a low part, and the result is rounded once at the end. Each term left
// out and each rounding outside that exact leading sum is below about 2^-66 of the result (see
// the magnitudes at each step), and together they stay below 2^-63: the result is always within
// one unit in the last place, and the correctly rounded one for all but about one argument in
// 100000.

namespace {

// The expansion of asin about i/64: A0 + A1 d + A2 d^2 + ... + A10 d^10, within 2^-70 of asin for
// |d| <= 1/128 on [0, 1/2].
struct ArcSineTerms {
  double a0High, a0Low;
  double a1High, a1Low;
  double a[9];  // A2 .. A10
};

// ---- Tables, from tests/tools/trig_tables.py (300-bit arithmetic, each value rounded once) ----

// pi/2 in four parts, the first three of 33 bits each
constexpr double kHalfPi1 = 0x1.921fb54400000p+0;
constexpr double kHalfPi2 = 0x1.0b4611a600000p-34;
constexpr double kHalfPi3 = 0x1.3198a2e000000p-69;
constexpr double kHalfPi4 = 0x1.b839a252049c1p-104;
constexpr double kHalfPiHigh = 0x1.921fb54442d18p+0;
constexpr double kHalfPiLow = 0x1.1a62633145c07p-54;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// sin(i/64) and cos(i/64) each as high + low, to about 106 bits: sin high, sin low, cos high,
// cos low.
constexpr double kSineCosine[][4] = {
    {0.0, 0.0, 0x1.0000000000000p+0, 0.0},
    {0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63, 0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55},
    {0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60, 0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55},
    {0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59, 0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56},
    {0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59, 0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55},
    {0x1.3facb12d1755bp-4, -0x1.921915299468bp-58, 0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57},
    {0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60, 0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55},
    {0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58, 0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57},
    {0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59, 0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55},
    {0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57, 0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58},
    {0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57, 0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55},
    {0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57, 0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55},
    {0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59, 0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55},
    {0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58, 0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57},
    {0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57, 0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57},
    {0x1.db9e15fb5a5d0p-3, -0x1.32e20d6cc6fc2p-57, 0x1.f20073086649fp-1, 0x1.b940416c1984bp-56},
    {0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57, 0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55},
    {0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56, 0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59},
    {0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56, 0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55},
    {0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57, 0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55},
    {0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63, 0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55},
    {0x1.4a00c9b0f3d20p-2, 0x1.823ba6bb08eadp-56, 0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55},
    {0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57, 0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58},
    {0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56, 0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55},
    {0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57, 0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58},
    {0x1.85e7a12826949p-2, 0x1.8a40e9b5face0p-56, 0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55},
    {0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56, 0x1.d653f073e4040p-1, -0x1.76236434bec37p-55},
    {0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58, 0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56},
    {0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56, 0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55},
    {0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57, 0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57},
    {0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57, 0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56},
    {0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56, 0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa880p-57},
    {0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58, 0x1.c1528065b7d50p-1, -0x1.892111312e828p-55},
    {0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58, 0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56},
    {0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55, 0x1.b96eeef58840ep-1, 0x1.45a3cc78fade0p-58},
    {0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55, 0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58},
    {0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55, 0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56},
    {0x1.17c8e5f2eedb0p-1, 0x1.35e57102e2488p-57, 0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55},
    {0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56, 0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57},
    {0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56, 0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55},
    {0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55, 0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55},
    {0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55, 0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55},
    {0x1.386597456282bp-1, -0x1.10fada93b07a8p-56, 0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55},
    {0x1.3eb25d36cd53ap-1, -0x1.be570e1570fc0p-58, 0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56},
    {0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55, 0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55},
    {0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61, 0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56},
    {0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55, 0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57},
    {0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58, 0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57},
    {0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55, 0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57},
    {0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55, 0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55},
    {0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55, 0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56},
    {0x1.6e2b77c40bde1p-1, -0x1.0e729857fad53p-56, 0x1.65dc1fdeb8cbap-1, -0x1.97c1b47337c77p-58},
    {0x1.73b7680dea578p-1, -0x1.2248306dc12a2p-56, 0x1.6018526f563dfp-1, 0x1.46ca5e0e432d0p-55},
};

// asin about i/64: A0 and A1 in two parts, then A2 .. A10
constexpr ArcSineTerms kArcSine[] = {
    {0.0, 0.0, 0x1.0000000000000p+0, 0.0, 0.0, 0x1.5555555555555p-3, 0.0, 0x1.3333333333333p-4, 0.0,
     0x1.6db6db6db6db7p-5, 0.0, 0x1.f1c71c71c71c7p-6, 0.0},
    {0x1.0002aabdde94cp-6, 0x1.130cd26cdfa37p-62, 0x1.0008006005004p+0, 0x1.80fc0e70d68c9p-54,
     0x1.001801e023027p-7, 0x1.55b561d69c1d9p-3, 0x1.80640f51d8b1ap-8, 0x1.3423707d8a98bp-4,
     0x1.40a37eb4c82d1p-8, 0x1.6fe7c7e95018dp-5, 0x1.18ec996b7bac0p-8, 0x1.f6b63799a0df5p-6,
     0x1.fa7c8fee3d68ap-9},
    {0x1.000aabde0b9c8p-5, 0x1.d6d94551be3e9p-61, 0x1.0020060140461p+0, -0x1.e3194a6d70f37p-59,
     0x1.00601e08c276bp-6, 0x1.56d61da71d91fp-3, 0x1.8190f57651b41p-7, 0x1.36f709ca192f4p-4,
     0x1.428fecb2dd781p-7, 0x1.7685ae5c79889p-5, 0x1.1bb69af2382f9p-7, 0x1.02d481ce8a302p-5,
     0x1.01010a0716062p-7},
    {0x1.8024091fdb0a9p-5, 0x1.80650020adbcap-60, 0x1.00481e6e44059p+0, 0x1.03acae7576bffp-54,
     0x1.8144e465df560p-6, 0x1.58b94d7a886dep-3, 0x1.22a6a630e08e8p-6, 0x1.3bb6b206050e7p-4,
     0x1.e8b0bf3a8df99p-7, 0x1.81b246668f2e5p-5, 0x1.b0a02677abecbp-7, 0x1.0f88bf5c7121ep-5,
     0x1.8b107f24374fep-7},
    {0x1.002abde953619p-4, 0x1.182e2dc6ddeedp-58, 0x1.00806050463f4p+0, -0x1.828b6295ee621p-54,
     0x1.0181e23278b7fp-5, 0x1.5b61e9ddafe71p-3, 0x1.864f6db9edae1p-6, 0x1.427119fb2aadbp-4,
     0x1.4a5f258b28dc2p-6, 0x1.91a6dfa5adec1p-5, 0x1.271ec0e36e2b1p-6, 0x1.21d9766133866p-5,
     0x1.10854fcf70322p-6},
    {0x1.405390240e6fdp-4, 0x1.1ed0159037972p-58, 0x1.00c8eb92d0899p+0, -0x1.21bd3807a2df1p-56,
     0x1.42f3c358bf56fp-5, 0x1.5ed42868f5c98p-3, 0x1.ec64492a26c6ap-6, 0x1.4b3b3bb8bb4fdp-4,
     0x1.a47096ab28fccp-6, 0x1.a6b61a98ef9c9p-5, 0x1.7bee41e38745cp-6, 0x1.3a55082448586p-5,
     0x1.63d6db7cb1faep-6},
    {0x1.809092913e52ep-4, 0x1.cf6b1f9befb16p-60, 0x1.0121e99650547p+0, -0x1.ef574385b7b2ap-54,
     0x1.851e62bfa7b80p-5, 0x1.631588e23b648p-3, 0x1.2ac723cfd763cp-5, 0x1.5630c74c11239p-4,
     0x1.01db090c55949p-5, 0x1.c14e6b9bd36ddp-5, 0x1.d89487c1a54c1p-6, 0x1.59bca8c47580ap-5,
     0x1.c237b966a1ebfp-6},
    {0x1.c0e5e80f7172dp-4, 0x1.d8eeba8bc0030p-58, 0x1.018b8d7225808p+0, 0x1.5f957888f35b7p-56,
     0x1.c82935bc525d2p-5, 0x1.682ce69278d34p-3, 0x1.61401f0b4814ap-5, 0x1.6374b418a219cp-4,
     0x1.34ba3c6600d13p-5, 0x1.e1fd8373b6ebfp-5, 0x1.1f92fa17fafa0p-5, 0x1.810cc2928e2d2p-5,
     0x1.176f6a57ef746p-5},
    {0x1.00abe0c129e1ep-3, 0x1.7ceb0ee49d42ap-60, 0x1.02061446ffa9ap+0, -0x1.3e4dd7a0f0c8dp-54,
     0x1.061e8e8103b88p-4, 0x1.6e228e2a0d52fp-3, 0x1.99fc94d904350p-5, 0x1.7331fb4c6e147p-4,
     0x1.6b89bd1c4ff93p-5, 0x1.04ba61ae9f4bbp-4, 0x1.5903c0422cd36p-5, 0x1.b188268022b34p-5,
     0x1.56d36fb5ede68p-5},
    {0x1.20f530308cc20p-3, -0x1.ed63934b583b4p-57, 0x1.0291c5a2914b9p+0, -0x1.99132ef934ec5p-54,
     0x1.28c2562b1dbb8p-4, 0x1.750058a89f789p-3, 0x1.d56369ba8f121p-5, 0x1.859c814ebea71p-4,
     0x1.a712fe05a369dp-5, 0x1.1c477799bc02ap-4, 0x1.9a02418651aecp-5, 0x1.ecc6b4895d1e3p-5,
     0x1.a19ff4815cccbp-5},
    {0x1.41510cb011423p-3, -0x1.15d675180eda8p-58, 0x1.032ef3f5dc32cp+0, 0x1.b9f313919470ap-57,
     0x1.4c163be9c863ep-4, 0x1.7cd1cbdad651ap-3, 0x1.09f2314e3cd56p-4, 0x1.9af235aa4669dp-4,
     0x1.e839f4c62cc13p-5, 0x1.382baffe36223p-4, 0x1.e434955f7ffe2p-5, 0x1.1a6430f94de15p-4,
     0x1.fab719c5e1232p-5},
    {0x1.61c1ab9d55d30p-3, -0x1.95a37debb0f64p-57, 0x1.03ddfd1f9dd13p+0, -0x1.c95a31ca69f7dp-59,
     0x1.7031b3ec22c6ap-4, 0x1.85a441225beb2p-3, 0x1.2afce8950b937p-4, 0x1.b37c72ee5a759p-4,
     0x1.180171efa661ap-4, 0x1.59098674f52e2p-4, 0x1.1cc8c531de934p-4, 0x1.4606e83a8e560p-4,
     0x1.32d6ad5b0a675p-4},
    {0x1.82494ed0e78fcp-3, -0x1.443c2697a7d2fp-57, 0x1.049f4b0cadb3bp+0, 0x1.bb890653e497cp-54,
     0x1.952d8a70fd76cp-4, 0x1.8f871364b45f7p-3, 0x1.4e153e6ec33c2p-4, 0x1.cf91aa6f3828bp-4,
     0x1.3fcca03287c26p-4, 0x1.7fa5ed07e4435p-4, 0x1.4e3a70e328fa4p-4, 0x1.7adc07fb4de3bp-4,
     0x1.737ecb87d061cp-4},
    {0x1.a2ea462b4998ep-3, -0x1.51d494caa9d70p-57, 0x1.057354707655fp+0, 0x1.58d85a325840bp-54,
     0x1.bb241663384e7p-4, 0x1.9a8bd52d07cd0p-3, 0x1.7385eae2eda93p-4, 0x1.ef976acc50af3p-4,
     0x1.6c2bfd3fd3a39p-4, 0x1.acef5e41c4bcap-4, 0x1.87dc51150705ep-4, 0x1.bad8d6d9adb87p-4,
     0x1.c2266f838a552p-4},
    {0x1.c3a6f13aae84bp-3, -0x1.7739d10fe8bc1p-57, 0x1.065a9d98132e6p+0, -0x1.549771762b513p-54,
     0x1.e231717821274p-4, 0x1.a6c69045eb07ep-3, 0x1.9ba2404c9cc04p-4, 0x1.0a0269f0229f8p-3,
     0x1.9de9c0e525a3dp-4, 0x1.e206b6dd81823p-4, 0x1.cb6a80d04ce9fp-4, 0x1.0438fb4962617p-3,
     0x1.1130d85b2e99fp-3},
    {0x1.e481c0fce7134p-3, 0x1.c9bcb7ab7132bp-62, 0x1.0755b95b10b0ep+0, -0x1.f223ae7a5bbafp-54,
     0x1.0539db627862bp-3, 0x1.b44e1054d3541p-3, 0x1.c6c7a77648ca0p-4, 0x1.1eb2c7b821295p-3,
     0x1.d5f2faea626fbp-4, 0x1.102527c6624eep-3, 0x1.0d82379f994c2p-3, 0x1.335f00c6f32fap-3,
     0x1.4c6074ac526dap-3},
    {0x1.02be9ce0b87cdp-2, 0x1.e5d09da2e0f04p-58, 0x1.08654a2d4f6dbp+0, -0x1.fcd7aa9a877b8p-54,
     0x1.1a05a47498fd8p-3, 0x1.c33c3a5427fc0p-3, 0x1.f55f5d410ffb9p-4, 0x1.362eb5f045f67p-3,
     0x1.0aaf844bee781p-3, 0x1.34b1f9c970a7cp-3, 0x1.3ca358067b593p-3, 0x1.6cd161309b906p-3,
     0x1.958f5873b2e02p-3},
    {0x1.134dfa9805147p-2, -0x1.bbe27a4ac52e2p-56, 0x1.098a035626467p+0, 0x1.079a4ca43d3c9p-57,
     0x1.2f8d908e98498p-3, 0x1.d3ae732e8c418p-3, 0x1.13f03ff0ec572p-3, 0x1.50d65ee118d16p-3,
     0x1.2ebc612dbc4d4p-3, 0x1.5fad407f66227p-3, 0x1.74b60ccdf5a33p-3, 0x1.b308461f1e921p-3,
     0x1.f0840b3c0f4f7p-3},
    {0x1.23f0523c5dc2bp-2, 0x1.4fc2674a3d6b2p-59, 0x1.0ac4aa5195bf3p+0, -0x1.138c42820d226p-54,
     0x1.45e49457b8d60p-3, 0x1.e5c6183ac4587p-3, 0x1.2f693e7e09901p-3, 0x1.6f1adb5c8ae8ap-3,
     0x1.57e4eb1106519p-3, 0x1.92541faf106e5p-3, 0x1.b7bc3ff02093bp-3, 0x1.04942168d6689p-2,
     0x1.311234218efdcp-2},
    {0x1.34a709597aab1p-2, -0x1.70f1371722985p-56, 0x1.0c16186135911p+0, 0x1.d0c42851f934fp-54,
     0x1.5d1f4f628f5f2p-3, 0x1.f9a90cf194a64p-3, 0x1.4d67fafd77761p-3, 0x1.9181765593578p-3,
     0x1.8714726ce0ad8p-3, 0x1.ce2ba7d8c6267p-3, 0x1.041c09b10f33bp-2, 0x1.399b2120d398dp-2,
     0x1.786a3ff02536bp-2},
    {0x1.457393b90e2aap-2, 0x1.b1f64d329fe98p-56, 0x1.0d7f3c53851c3p+0, -0x1.95634658de958p-59,
     0x1.755446452737bp-3, 0x1.07c130faff1d6p-2, 0x1.6e451a9f5f5c3p-3, 0x1.b8a7ae2299f55p-3,
     0x1.bd659333127ffp-3, 0x1.0a89831af219ep-2, 0x1.34a8081c9b80bp-2, 0x1.7b2e694968063p-2,
     0x1.d27beff51f52ep-2},
    {0x1.565774cb66f02p-2, -0x1.c537759c5cce1p-56, 0x1.0f011c89781dap+0, -0x1.de4795ed6a448p-56,
     0x1.8e9c25360fb82p-3, 0x1.13c18d3b33bfap-2, 0x1.9266aaacd0ef5p-3, 0x1.e548236d1a856p-3,
     0x1.fc2d497cd6888p-3, 0x1.34ad7378fd33bp-2, 0x1.6f7f54ac89338p-2, 0x1.cca497b24563ep-2,
     0x1.2268bc730c5a8p-1},
    {0x1.675441329986ep-2, 0x1.d027ed2bb2edap-56, 0x1.109cd94386664p+0, -0x1.825e2e62128bcp-54,
     0x1.a9120cbe5685ep-3, 0x1.20f18b0be2ac0p-2, 0x1.ba42a20e8ba32p-3, 0x1.0c2059c61b8f2p-2,
     0x1.2284782be1355p-2, 0x1.66f1d7d122428p-2, 0x1.b728803f36897p-2, 0x1.192a3fc3f438dp-1,
     0x1.6b64035f0ec1fp-1},
    {0x1.786ba074fef93p-2, -0x1.73b1910f90a93p-56, 0x1.1253af413d3b5p+0, 0x1.5d2143ddf7dcdp-59,
     0x1.c4d3ea6338818p-3, 0x1.2f711389ff8a4p-2, 0x1.e661eb1c69d77p-3, 0x1.294d070ff18d9p-2,
     0x1.4cf803fc0b3cfp-2, 0x1.a322664329898p-2, 0x1.076e975910b62p-1, 0x1.58f55ad316536p-1,
     0x1.c91d27ed44089p-1},
    {0x1.899f4edc962d3p-2, 0x1.3e919701b7c6dp-60, 0x1.1426fac0654dbp+0, -0x1.094cdd1bdfbc0p-54,
     0x1.e202df90fb4b1p-3, 0x1.3f64af08aaa6ap-2, 0x1.0bb20b9b6a221p-2, 0x1.4ac896e03961dp-2,
     0x1.7ea574d1b4122p-2, 0x1.eb800c9c5d2ecp-2, 0x1.3d60fa4e04a35p-1, 0x1.a96f67c4bf48ap-1,
     0x1.211bf811bfb6cp+0},
    {0x1.9af11f89ba61cp-2, 0x1.a884c2416dce8p-56, 0x1.16183aeb573c3p+0, 0x1.8baf670d1405bp-56,
     0x1.0061dcc826883p-2, 0x1.50f64bcbdfb22p-2, 0x1.2701f37c70ae5p-2, 0x1.71519dce85895p-2,
     0x1.b907f9bc1bf4dp-2, 0x1.2171636b39548p-1, 0x1.8018d3ade3b92p-1, 0x1.07c552a96596fp+0,
     0x1.6fdbe2776b8b5p+0},
    {0x1.ac62fec0b2a92p-2, 0x1.cb9f9a052f11fp-56, 0x1.182915c92f066p+0, -0x1.96040f1fedc7dp-56,
     0x1.109fbef7deb6ep-2, 0x1.64562d09aa292p-2, 0x1.458e6f03ee033p-2, 0x1.9dce487781efcp-2,
     0x1.fdf49fcf1ed2fp-2, 0x1.56733ba605254p-1, 0x1.d311d218ee5b6p-1, 0x1.48f0395474708p+0,
     0x1.d6f88978ccc8fp+0},
    {0x1.bdf6f47ae6904p-2, 0x1.e7bfe76547424p-56, 0x1.1a5b5cc659574p+0, -0x1.dab16f444e53ap-54,
     0x1.21d207ca4ca5ep-2, 0x1.79bc0b9f13dedp-2, 0x1.67d914d3f69b1p-2, 0x1.d155e1b760053p-2,
     0x1.27d96e421efb7p-1, 0x1.97136076362edp-1, 0x1.1d6df25777019p+0, 0x1.9ca7b91a18f55p+0,
     0x1.2f792c79e7359p+1},
    {0x1.cfaf27460fe9fp-2, -0x1.8bf75f355f723p-57, 0x1.1cb111f0a37bcp+0, -0x1.86634f69e42e2p-55,
     0x1.341278d2eebedp-2, 0x1.91687471015e6p-2, 0x1.8e7b9b5b3dd4fp-2, 0x1.069e7e5d35ba5p-1,
     0x1.588e5aa2f5378p-1, 0x1.e647c0e02135ap-1, 0x1.5ebde54c356bdp+0, 0x1.0476db8c324ffp+1,
     0x1.89ce27faee3c7p+1},
    {0x1.e18ddf7da106bp-2, -0x1.58029cecb4d7bp-58, 0x1.1f2c6e07c5944p+0, -0x1.78cb398dbb5d3p-59,
     0x1.477e1764a53b6p-2, 0x1.aba673c3a4c6dp-2, 0x1.ba2d38394ad5fp-2, 0x1.29928bf012631p-1,
     0x1.92e497493946bp-1, 0x1.23f278d2e44a7p+0, 0x1.b178b88f23e24p+0, 0x1.4afb51a4c2419p+1,
     0x1.016393e2b1795p+2},
    {0x1.f3958aecddef4p-2, -0x1.fc135930a7786p-58, 0x1.21cfe78a9e62ap+0, 0x1.be6debdf33777p-55,
     0x1.5c35b665d4687p-2, 0x1.c8cda1320fcb1p-2, 0x1.ebc9642da3280p-2, 0x1.52886c9a5ab93p-1,
     0x1.d9225c6a3ecbep-1, 0x1.607458864a77dp+0, 0x1.0d7d27ade5071p+1, 0x1.a788247809bdcp+1,
     0x1.53128bfc834bbp+2},
    {0x1.02e46075785a1p-1, 0x1.d1c9139aa7a36p-56, 0x1.249e3af272a2fp+0, -0x1.90699e6080472p-56,
     0x1.725e9b73b49e3p-2, 0x1.e944a5ba62b0ep-2, 0x1.122c37169efdap-1, 0x1.82bf37a2f1a3ap-1,
     0x1.17173471984fcp+0, 0x1.abf04eb435d2cp+0, 0x1.51401929e64efp+1, 0x1.10fc929389022p+2,
     0x1.c25cbdac05cabp+2},
    {0x1.0c152382d7366p-1, -0x1.ee6913347c2a6p-55, 0x1.279a74590331cp+0, 0x1.34863e0792bedp-54,
     0x1.8a2345cc04426p-2, 0x1.06c22e8802d6ep-1, 0x1.328d364958a56p-1, 0x1.bbc51b62dcf93p-1,
     0x1.4ae18feda4c2cp+0, 0x1.055e46aa8225bp+1, 0x1.a8f48424a8f02p+1, 0x1.62ab812d94297p+2,
     0x1.2db5b187f835ep+3},
};

// ---- End of tables ----

constexpr int kTablePoints = 64;  // table points per unit
constexpr double kTableStep = 1.0 / kTablePoints;

// A value carried as an unevaluated sum high + low, |low| well below an ulp of high.
struct Pair {
  double high;
  double low;
};

// a + b exactly as a rounded sum and its error (Knuth's two-sum; no ordering needed).
Pair twoSum(double a, double b) {
  const double sum = a + b;
  const double bPart = sum - a;
  const double aPart = sum - bPart;
  return {sum, (a - aPart) + (b - bPart)};
}

// a + b exactly as a rounded sum and its error, for |a| >= |b|, or a = 0, or wherever the sum
// itself is exact (Dekker's fast two-sum).
Pair fastTwoSum(double a, double b) {
  const double sum = a + b;
  return {sum, b - (sum - a)};
}

// a split into two halves of at most 26 significant bits each (Veltkamp), for |a| < 2^996.
Pair splitHalves(double a) {
  const double scaled = 134217729.0 * a;  // 2^27 + 1
  const double high = scaled - (scaled - a);
  return {high, a - high};
}

// a * b exactly as a rounded product and its error (Dekker), for operands far from overflow and
// underflow.
Pair exactProduct(double a, double b) {
  const double product = a * b;
  const Pair as = splitHalves(a);
  const Pair bs = splitHalves(b);
  const double error =
      ((as.high * bs.high - product) + as.high * bs.low + as.low * bs.high) + as.low * bs.low;
  return {product, error};
}

// x >= 0 (below kSceneTrigLimit) as quadrant * pi/2 + r, with |r| at most pi/4 and a hair.
// k * kHalfPi1, k * kHalfPi2 and k * kHalfPi3 are exact for k < 2^20, and x - k * kHalfPi1 is
// exact because the two are within a factor of two (or k is 0); the remaining subtractions carry
// their errors, so r holds about 150 bits of pi/2's multiple and keeps its accuracy even where x
// lies within 2^-60 of a multiple of pi/2.
struct Reduced {
  Pair r;
  int quadrant;  // 0 to 3
};

Reduced reduceQuadrant(double x) {
  // Adding 1.5 * 2^52 rounds to an integer, whose low bits are then the significand's.
  const double shifted = x * kTwoOverPi + 0x1.8p52;
  const double k = shifted - 0x1.8p52;
  const int quadrant = static_cast<int>(std::bit_cast<uint64_t>(shifted) & 3);
  const double first = x - k * kHalfPi1;
  const Pair second = twoSum(first, -(k * kHalfPi2));
  if (std::fabs(second.high) >= 0x1p-20) {
    // second's error and the rest of k pi/2 are below 2^-53, so their sum's rounding errors are
    // below 2^-105, far below an ulp of r.
    const double rest = (second.low - k * kHalfPi3) - k * kHalfPi4;
    return {fastTwoSum(second.high, rest), quadrant};
  }
  // Within 2^-20 of a multiple of pi/2 the third part cancels too, so its error is carried.
  const Pair third = twoSum(second.high, -(k * kHalfPi3));
  const double rest = (second.low + third.low) - k * kHalfPi4;
  return {fastTwoSum(third.high, rest), quadrant};  // rest is below an ulp of third.high
}

// sin(q pi/2 + r) for r = rHigh + rLow, |rHigh| <= pi/4 and a hair, from the table point p
// nearest |rHigh| and the remainder d = |rHigh| - p (exact: the two are within a factor of two,
// or p is 0). With f the sine (q even) or the cosine (q odd) and f' its derivative,
//   f(p + d + l) = f(p) + f'(p) d + f(p) (cos d - 1) + f'(p) (sin d - d) + (f'(p) - f(p) d) l
// to far below an ulp; the series of cos d - 1 and sin d - d (|d| <= 1/128) stop where the first
// omitted term is below 2^-80. Signs are taken as factors of +-1 rather than branches: the
// quadrant and the sign of r change unpredictably from one argument to the next. r comes in its
// two parts rather than as a Pair, which 32-bit x86 passes through memory, stored as two 8-byte
// halves and loaded as one 16-byte value that waits for both stores.
double quarterTurnSin(double rHigh, double rLow, int quadrant) {
  const int odd = quadrant & 1;
  const double rSign = std::copysign(1.0, rHigh);  // sin(-r) = -sin r, cos(-r) = cos r
  const double high = rHigh * rSign;
  const double low = rLow * rSign;
  const double shifted = high * kTablePoints + 0x1.8p52;  // rounds to the nearest point
  const double d = high - (shifted - 0x1.8p52) * kTableStep;
  const int index = static_cast<int>(std::bit_cast<uint64_t>(shifted) & 63);
  const double z = d * d;
  const double sinTail = d * z * (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040)));
  const double cosTail = z * (-0.5 + z * (1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320))));

  // f(p) = value + valueLow, f'(p) = slope + slopeLow: (sin, cos) or (cos, -sin).
  const double* t = kSineCosine[index];
  const double derivativeSign = 1 - 2 * odd;
  const double value = t[2 * odd];
  const double valueLow = t[2 * odd + 1];
  const double slope = t[2 - 2 * odd] * derivativeSign;
  const double slopeLow = t[3 - 2 * odd] * derivativeSign;

  const Pair step = exactProduct(slope, d);
  const Pair lead = fastTwoSum(value, step.high);  // |f(p)| >= 1/64 > |f'(p) d|, or f(p) = 0
  const double small = lead.low + step.low + valueLow + slopeLow * d + low * (slope - value * d);
  const double result = lead.high + (small + (value * cosTail + slope * sinTail));
  // -1 in the lower half of the turn, and for the sine of a negative r.
  const double sign = (1 - (quadrant & 2)) * (odd ? 1.0 : rSign);
  return result * sign;
}

// asin(s.high + s.low) for 0 <= s.high <= 1/2, unrounded: the expansion about the nearest table
// point, with the low part's share taken through the slope at s.high.
Pair arcSineNear(double high, double low) {
  const int index = static_cast<int>(high * kTablePoints + 0.5);
  const ArcSineTerms& t = kArcSine[index];
  const double d = high - index * kTableStep;  // exact, as for the sine
  const double* a = t.a;
  // A2 + A3 d + ... + A10 d^8 by Horner's rule, written out (a loop here is not unrolled at -O2).
  // clang-format off
  const double curve = a[0] + d * (a[1] + d * (a[2] + d * (a[3] + d * (a[4] +
                       d * (a[5] + d * (a[6] + d * (a[7] + d * a[8])))))));
  // clang-format on
  const Pair slope = exactProduct(t.a1High, d);
  const Pair lead = fastTwoSum(t.a0High, slope.high);  // as for the sine
  const double small =
      lead.low + slope.low + t.a0Low + t.a1Low * d + low * (t.a1High + 2 * a[0] * d);
  return {lead.high, small + d * d * curve};
}

}  // namespace

double sceneSin(double x) {
  if (x != x) return x;
  const double magnitude = std::fabs(x);
  if (!(magnitude < kSceneTrigLimit)) return std::numeric_limits<double>::quiet_NaN();
  if (magnitude < 0x1p-26) return x;  // x^3/6 is below half an ulp; keeps the sign of a zero
  const Reduced reduced = reduceQuadrant(magnitude);
  return quarterTurnSin(reduced.r.high, reduced.r.low, reduced.quadrant) * std::copysign(1.0, x);
}

double sceneCos(double x) {
  if (x != x) return x;
  const double magnitude = std::fabs(x);
  if (!(magnitude < kSceneTrigLimit)) return std::numeric_limits<double>::quiet_NaN();
  const Reduced reduced = reduceQuadrant(magnitude);
  // cos x = sin(x + pi/2)
  return quarterTurnSin(reduced.r.high, reduced.r.low, reduced.quadrant + 1);
}

SceneCosSin sceneCosSin(double x) {
  if (x != x) return {x, x};
  const double magnitude = std::fabs(x);
  if (!(magnitude < kSceneTrigLimit)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  // The same steps as sceneCos and sceneSin, from the one reduction they both begin with.
  const Reduced reduced = reduceQuadrant(magnitude);
  const double cosine = quarterTurnSin(reduced.r.high, reduced.r.low, reduced.quadrant + 1);
  if (magnitude < 0x1p-26) return {cosine, x};
  return {cosine,
          quarterTurnSin(reduced.r.high, reduced.r.low, reduced.quadrant) * std::copysign(1.0, x)};
}

double sceneAsin(double x) {
  if (x != x) return x;
  const double magnitude = std::fabs(x);
  double value;
  if (magnitude <= 0.5) {
    if (magnitude < 0x1p-26) return x;  // x^3/6 is below half an ulp; keeps the sign of a zero
    const Pair near = arcSineNear(magnitude, 0);
    value = near.high + near.low;
  } else if (magnitude < 1) {
    // asin x = pi/2 - 2 asin(sqrt((1 - x)/2)). 1 - x and the halving are exact; the root's
    // rounding error is carried into the arc sine, because pi/2 - 2 asin(...) would otherwise
    // double it near x = 1/2.
    const double half = (1 - magnitude) * 0.5;
    const double root = std::sqrt(half);
    const Pair square = exactProduct(root, root);
    const double rootLow = ((half - square.high) - square.low) / (2 * root);
    const Pair inner = arcSineNear(root, rootLow);
    const Pair lead = fastTwoSum(kHalfPiHigh, -2 * inner.high);  // 2 asin(1/2) < pi/2
    value = lead.high + (lead.low + (kHalfPiLow - 2 * inner.low));
  } else if (magnitude == 1) {
    value = kHalfPiHigh;
  } else {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return x < 0 ? -value : value;
}
