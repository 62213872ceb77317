return {text = "ƒ‚ƒWƒ…[ƒ‹‚©‚ç"}
