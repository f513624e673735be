# The language server's protocol transcripts: each *.test replays its
# messages through the server and matches the answers with FileCheck.
import lit.formats

config.name = "tovconv-lsp"
config.test_format = lit.formats.ShTest(True)
config.suffixes = [".test"]
config.excludes = ["inputs"]
config.test_source_root = os.path.dirname(__file__)
config.substitutions.append(("%replay", config.tovconv_lsp_replay))
config.substitutions.append(("FileCheck", config.filecheck))
