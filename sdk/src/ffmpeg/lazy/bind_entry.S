/* The common path of every FFmpeg entry point not yet bound: the stub of entry N pushed N.
   The caller's arguments are still in their registers (with %al counting the vector
   registers of a variadic call), so all of them are kept across the binding and the call
   goes on to the bound function as if it had been made to it directly. */
    .text
    .globl vantel_ff_bind_entry
    .hidden vantel_ff_bind_entry
    .type vantel_ff_bind_entry, @function
vantel_ff_bind_entry:
    pushq %rbp
    movq %rsp, %rbp
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    /* With the index, %rbp and seven registers pushed the stack is 16-byte aligned again. */
    subq $128, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq 8(%rbp), %rdi
    call vantel_ff_bind
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    popq %rbp
    addq $8, %rsp
    jmp *%r11
    .size vantel_ff_bind_entry, .-vantel_ff_bind_entry

    .section .note.GNU-stack,"",@progbits
