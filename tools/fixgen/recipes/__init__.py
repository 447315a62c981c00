"""Recipes of the simulated host's fixtures, one module per family or fixture kind.

RECIPES lists (output path under the source tree, maker); VERIFIERS maps a kind to the
checker `fixgen verify KIND FILE` runs on an image a product wrote.
"""
from . import answers, b7412, b86531, b867xx, common, devmem, extphy, fwupg, hr3, legacy7412, modules, nvm_texts, uefi_cases

RECIPES = (list(modules.RECIPES) + list(answers.RECIPES) + list(b7412.RECIPES) + list(b86531.RECIPES)
           + list(b867xx.RECIPES) + list(hr3.RECIPES) + list(uefi_cases.RECIPES) + list(devmem.RECIPES)
           + list(fwupg.RECIPES) + list(extphy.RECIPES) + list(legacy7412.RECIPES)
           + list(nvm_texts.RECIPES))
VERIFIERS = {
    "7412": b7412.verify,
    "7412-buffered": lambda nv: b7412.verify(nv, buffered=True),
    "86531": b86531.verify,
    "86531-b1": lambda nv: b86531.verify(nv, b1=True),
    "867xx": b867xx.verify,
    "hr3": hr3.verify,
    "hr3-b": lambda nv: hr3.verify(nv, region_b=True),
    "hr3-buffered": lambda nv: hr3.verify(nv, buffered=True),
}


def selftest():
    """0 when every CRC form gives its known vector and the checkers find damage."""
    bad = [(make().hex(), want.hex()) for make, want in common.VECTORS if make() != want]
    for got, want in bad:
        print(f"fixgen: CRC vector: got {got}, want {want}")
    failed = bad or b7412.selftest() or b86531.selftest() or hr3.selftest() or fwupg.selftest()
    return 1 if failed or legacy7412.selftest() else 0
