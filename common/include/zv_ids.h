/* PCI vendor and subsystem vendor IDs of the maker, its chip vendor and the OEMs.
 * One definition for the identification tables, the library, the simulator and the tests. */
#ifndef ZV_IDS_H
#define ZV_IDS_H

#define ZV_VID_CHIP_VENDOR 0x7A10u /* the maker's predecessor */
#define ZV_VID_MAKER       0x7A11u /* Zavren (some texts say Orbanne) */
#define ZV_VID_KESSA       0x7A20u /* also written Kessane */
#define ZV_VID_TAVORN      0x7A22u
#define ZV_VID_TELVIO      0x7A23u
#define ZV_VID_MORRIN      0x7A24u
#define ZV_VID_BRENNIC     0x7A25u
#define ZV_VID_SUNDRAL     0x7A26u
#define ZV_VID_WEAVE       0x7A27u

#ifdef __cplusplus
namespace zv {
constexpr unsigned kChipVid = ZV_VID_CHIP_VENDOR;
constexpr unsigned kMakerVid = ZV_VID_MAKER;
constexpr unsigned kKessaVid = ZV_VID_KESSA;
constexpr unsigned kTavornVid = ZV_VID_TAVORN;
constexpr unsigned kTelvioVid = ZV_VID_TELVIO;
constexpr unsigned kMorrinVid = ZV_VID_MORRIN;
constexpr unsigned kBrennicVid = ZV_VID_BRENNIC;
constexpr unsigned kSundralVid = ZV_VID_SUNDRAL;
constexpr unsigned kWeaveVid = ZV_VID_WEAVE;
}  // namespace zv
#endif

#endif
